// Polls `check` until it gives something truthy, for up to `timeout` ms; resolves with it.
export async function until(check, what, timeout = 10000) {
  const started = Date.now();
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() - started > timeout) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}
