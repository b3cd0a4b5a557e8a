// Connects to a running dovrenik MCP endpoint with the official TypeScript SDK client over
// Streamable HTTP, the token in the URL, as an agent would. MCP_URL names the endpoint.
import assert from 'node:assert/strict';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';

const url = process.env.MCP_URL;
if (!url) {
  console.error('MCP_URL is not set');
  process.exit(2);
}

const transport = new StreamableHTTPClientTransport(new URL(url));
const client = new Client({ name: 'dovrenik-sdk-client-test', version: '1.0.0' });

try {
  await client.connect(transport);
  assert.equal(transport.protocolVersion, '2024-11-05');
  assert.deepEqual(client.getServerVersion(), { name: 'dovrenik', version: '0.5.0' });
  assert.ok(client.getServerCapabilities()?.tools, 'the server announces tools');

  const { tools } = await client.listTools();
  assert.equal(tools.length, 18);
  assert.equal(tools[0].name, 'list_macros');
  assert.equal(tools[17].name, 'capture_screen');
  const runScript = tools.find((tool) => tool.name === 'run_script');
  assert.deepEqual(runScript.inputSchema.required, ['name_or_id']);

  const status = await client.callTool({ name: 'get_status', arguments: {} });
  assert.equal(status.isError, undefined);
  assert.equal(status.content[0].type, 'text');
  assert.match(status.content[0].text, /^状態: idle\n- 記録中: いいえ/);

  const macros = await client.callTool({ name: 'list_macros', arguments: {} });
  assert.equal(macros.content[0].text, 'マクロがありません');

  // A tool's failure arrives as a JSON-RPC error.
  await assert.rejects(client.callTool({ name: 'get_macro', arguments: {} }), /name_or_id required/);

  await client.ping();
  console.log('sdk client: ok');
} finally {
  await client.close();
}
