import HelpCodeBlock from './HelpCodeBlock.jsx';
import HelpSection from './HelpSection.jsx';
import { FRAMED } from './helpTabs.js';
import {
  CLIENT_CONFIG_PATH,
  clientConfiguration,
  createScriptRequest,
  mcpEndpoint,
  mcpToolGroups,
  mcpToolList,
  toolListRequest,
  toolsOfGroup,
} from './helpMcp.js';

const Caption = ({ children }) => <div className="text-[11px] text-slate-500">{children}</div>;

function ToolGroups({ lang }) {
  const inLang = (record) => (lang === 'ja' ? record.ja : record.en);
  return mcpToolGroups.map((group) => (
    <div key={group.id} data-testid="mcp-tool-group" className="flex flex-col gap-1">
      <div className="text-[12px] font-semibold text-slate-200">{inLang(group)}</div>
      <ul className={`${FRAMED} flex flex-col divide-y divide-slate-800`}>
        {toolsOfGroup(group.id).map((tool) => (
          <li key={tool.name} data-testid="mcp-tool" className="flex gap-3 px-3 py-1">
            <span className="w-44 shrink-0 font-mono text-[11px] text-blue-300">{tool.name}</span>
            <span className="text-[12px] text-slate-400">{inLang(tool)}</span>
          </li>
        ))}
      </ul>
    </div>
  ));
}

export default function HelpMcpTab({ t, lang, port }) {
  return (
    <>
      <HelpSection title={t('help.mcp.what_title')} content={<p>{t('help.mcp.what_body')}</p>} />
      <HelpSection
        title={t('help.mcp.endpoint')}
        content={
          <>
            <HelpCodeBlock content={mcpEndpoint(port)} />
            <p className="mt-1 text-[11px] text-slate-500">{t('help.mcp.port_note')}</p>
          </>
        }
      />
      <HelpSection
        title={t('help.mcp.connect_title')}
        content={
          <div className="flex flex-col gap-2">
            <p>{t('help.mcp.connect_body')}</p>
            <Caption>{t('help.mcp.config_path')}</Caption>
            <HelpCodeBlock content={CLIENT_CONFIG_PATH} />
            <HelpCodeBlock content={clientConfiguration(port)} />
          </div>
        }
      />
      <HelpSection
        title={t('help.mcp.tools_title')}
        content={
          <div className="flex flex-col gap-2">
            <ToolGroups lang={lang} />
            <p className="text-[11px] text-slate-500">{t('help.mcp.tools_count', { n: mcpToolList.length })}</p>
          </div>
        }
      />
      <HelpSection
        title={t('help.mcp.example_title')}
        content={
          <div className="flex flex-col gap-2">
            <Caption>tools/list</Caption>
            <HelpCodeBlock content={toolListRequest(port)} />
            <Caption>create_script</Caption>
            <HelpCodeBlock content={createScriptRequest(port)} />
          </div>
        }
      />
    </>
  );
}
