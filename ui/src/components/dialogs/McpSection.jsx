import { useEffect, useRef, useState } from 'react';
import * as commands from '../../native/commands.js';
import { errorText } from '../shared/failures.js';
import { MAX_PORT, MIN_PORT, mcpUrl, parsePort } from './settingsValues.js';

const COPIED_MS = 2000;
const DEFAULT_PORT = 39000;

// The MCP port field, the restart note and, once the token is known, the token with the
// button that copies the endpoint address.
export default function McpSection({ storePort, loadSettings, t }) {
  const [port, setPort] = useState(storePort ?? DEFAULT_PORT);
  const [portText, setPortText] = useState(String(storePort ?? DEFAULT_PORT));
  const [portMessage, setPortMessage] = useState(null);
  const [token, setToken] = useState(null);
  const [copied, setCopied] = useState(false);
  const copiedTimer = useRef(null);

  useEffect(() => {
    const next = storePort ?? DEFAULT_PORT;
    setPort(next);
    setPortText(String(next));
  }, [storePort]);

  useEffect(() => {
    let live = true;
    commands
      .getMcpToken()
      .then((answer) => live && setToken(answer))
      .catch(() => {});
    return () => {
      live = false;
      clearTimeout(copiedTimer.current);
    };
  }, []);

  const savePort = () => {
    const value = parsePort(portText);
    if (value === null) {
      setPortMessage(t('hotkey.mcp_port_error'));
      return;
    }
    setPortMessage(null);
    commands
      .setMcpPort(value)
      .then(() => {
        setPort(value);
        return loadSettings();
      })
      .catch((error) => setPortMessage(errorText(error)));
  };

  const copyUrl = () => {
    Promise.resolve()
      .then(() => navigator.clipboard.writeText(mcpUrl(port, token)))
      .catch(() => {});
    setCopied(true);
    clearTimeout(copiedTimer.current);
    copiedTimer.current = setTimeout(() => setCopied(false), COPIED_MS);
  };

  return (
    <div className="flex flex-col gap-1.5 border-t border-slate-800 pt-3">
      <div className="flex items-center justify-between text-sm">
        <span className="text-slate-300">{t('hotkey.mcp_port')}</span>
        <input
          data-testid="mcp-port"
          type="number"
          min={MIN_PORT}
          max={MAX_PORT}
          value={portText}
          onChange={(event) => setPortText(event.target.value)}
          onBlur={savePort}
          onKeyDown={(event) => {
            if (event.key === 'Enter') savePort();
          }}
          className="w-24 rounded border border-slate-600 bg-slate-800 px-2 py-0.5 text-center font-mono text-sm text-slate-100 outline-none focus:border-slate-400"
        />
      </div>
      {portMessage && (
        <div data-testid="mcp-port-message" className="text-xs text-red-400">
          {portMessage}
        </div>
      )}
      <div className="text-xs text-slate-500">{t('hotkey.mcp_port_restart')}</div>
      {token && (
        <div data-testid="mcp-token-row" className="flex flex-col gap-1">
          <div className="flex items-center justify-between text-sm">
            <span className="text-slate-300">{t('hotkey.mcp_token')}</span>
            <button
              type="button"
              data-testid="mcp-copy"
              onClick={copyUrl}
              className="rounded bg-slate-700 px-2 py-0.5 text-xs text-slate-100 hover:bg-slate-600"
            >
              {copied ? t('hotkey.mcp_url_copied') : t('hotkey.mcp_url_copy')}
            </button>
          </div>
          <div
            data-testid="mcp-token"
            className="select-all break-all rounded bg-slate-800 px-2 py-1 font-mono text-xs text-slate-200"
          >
            {token}
          </div>
          <div className="text-xs text-slate-500">{t('hotkey.mcp_token_hint')}</div>
        </div>
      )}
    </div>
  );
}
