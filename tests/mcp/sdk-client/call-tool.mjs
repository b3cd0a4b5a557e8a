// One tool call as an agent makes it, with the official TypeScript SDK client over
// Streamable HTTP: `node call-tool.mjs NAME [JSON]` against MCP_URL. Prints the tool's
// text; exits 1 when the call fails. A server that does not take the connection yet (the
// app still starting) is asked again until it does.
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';

const url = process.env.MCP_URL;
const [name, json = '{}'] = process.argv.slice(2);
if (!url || !name) {
  console.error('usage: MCP_URL=… node call-tool.mjs NAME [JSON]');
  process.exit(2);
}

async function connected() {
  for (;;) {
    const client = new Client({ name: 'dovrenik-gui-test-agent', version: '1.0.0' });
    try {
      await client.connect(new StreamableHTTPClientTransport(new URL(url)));
      return client;
    } catch (error) {
      if (!/ECONNREFUSED|fetch failed/.test(String(error?.cause ?? error))) throw error;
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }
}

const client = await connected();
try {
  const result = await client.callTool({ name, arguments: JSON.parse(json) });
  process.stdout.write(result.content.map((part) => part.text ?? '').join('\n'));
  process.exitCode = result.isError ? 1 : 0;
} catch (error) {
  process.stdout.write(`ERROR: ${error?.message ?? error}`);
  process.exitCode = 1;
} finally {
  await client.close();
}
