// The MCP tab's tables and samples. Every sample is built for the configured port and
// none of them carries the token: the settings dialog tells the user how to add it.

export const DEFAULT_MCP_PORT = 39000;

export const mcpToolGroups = [
  { id: 'macro', ja: 'マクロ操作', en: 'Macro' },
  { id: 'script', ja: 'スクリプト操作', en: 'Script' },
  { id: 'control', ja: '実行制御', en: 'Control' },
  { id: 'image', ja: '画像・画面', en: 'Image / Screen' },
  { id: 'ref', ja: 'リファレンス', en: 'Reference' },
];

const tool = (name, group, ja, en) => ({ name, group, ja, en });

export const mcpToolList = [
  tool('list_macros', 'macro', '保存済み REC マクロ一覧を返す', 'List saved REC macros'),
  tool('get_macro', 'macro', 'マクロの全ステップ詳細を返す', 'Get full macro step details'),
  tool('run_macro', 'macro', 'REC マクロを再生する（速度・繰り返し指定可）', 'Play back a REC macro'),
  tool('macro_to_script', 'macro', 'マクロを SCR テキストに変換して返す', 'Convert macro to SCR text'),
  tool('delete_macro', 'macro', '指定マクロを削除する', 'Delete a macro'),
  tool('list_scripts', 'script', '保存済み SCR スクリプト一覧を返す', 'List saved SCR scripts'),
  tool('get_script', 'script', 'スクリプトの内容を取得する', 'Get script content'),
  tool('create_script', 'script', '新しい SCR スクリプトを作成する（構文検証付き）', 'Create a new SCR script (validated)'),
  tool('update_script', 'script', '既存スクリプトの内容を更新する（構文検証付き）', 'Update an existing script (validated)'),
  tool('run_script', 'script', 'SCR スクリプトを実行する（速度・繰り返し指定可）', 'Run a script (speed/loop optional)'),
  tool('delete_script', 'script', '指定スクリプトを削除する', 'Delete a script'),
  tool('get_status', 'control', '現在の実行状態を返す（アイドル/記録中/再生中）', 'Get current execution status'),
  tool('stop_playback', 'control', '実行中のスクリプト・マクロを停止する', 'Stop current playback'),
  tool('wait_for_completion', 'control', '実行完了まで待機する（タイムアウト指定可）', 'Wait until execution completes'),
  tool('get_execution_log', 'control', '最近の実行履歴を返す', 'Get recent execution log'),
  tool('list_images', 'image', 'FIND_IMAGE で使える画像テンプレート一覧を返す', 'List available template images'),
  tool('capture_screen', 'image', '現在の画面をスクリーンショットして返す', 'Capture and return current screen'),
  tool('get_scr_reference', 'ref', 'SCR コマンドリファレンスを返す（全コマンド掲載）', 'Get SCR command reference (all commands)'),
];

export const toolsOfGroup = (groupId) => mcpToolList.filter((entry) => entry.group === groupId);

export const CLIENT_CONFIG_PATH = '%APPDATA%\\Claude\\claude_desktop_config.json';

export const mcpEndpoint = (port) => `http://127.0.0.1:${port}/mcp`;

export function clientConfiguration(port) {
  return [
    '{',
    '  "mcpServers": {',
    '    "dovrenik": {',
    `      "url": "${mcpEndpoint(port)}"`,
    '    }',
    '  }',
    '}',
  ].join('\n');
}

const curlHead = (port) => [`curl -X POST ${mcpEndpoint(port)} \\`, '  -H "Content-Type: application/json" \\'];

export function toolListRequest(port) {
  return [...curlHead(port), `  -d '{"jsonrpc":"2.0","id":1,"method":"tools/list","params":{}}'`].join('\n');
}

// The script content carries the two characters "\n" (the JSON escape of a line break).
export function createScriptRequest(port) {
  return [
    ...curlHead(port),
    "  -d '{",
    '  "jsonrpc":"2.0","id":2,"method":"tools/call",',
    '  "params":{"name":"create_script",',
    '    "arguments":{"name":"hello","content":"WAIT 500\\nKEY ENTER"}}}\'',
  ].join('\n');
}
