// Polls `check` until it gives something truthy, for up to `timeout` ms; resolves with it.
// The bound only ends a wait that will never be met: a loaded machine may be slow.
export async function until(check, what, timeout = 60000) {
  const started = Date.now();
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() - started > timeout) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}
