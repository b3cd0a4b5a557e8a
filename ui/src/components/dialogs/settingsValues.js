// Value handling of the settings dialog's fields.

export const MIN_PORT = 1024;
export const MAX_PORT = 65535;

// The port typed into the field, read from its leading digits, or null when it is not a
// port the dialog sends.
export function parsePort(text) {
  const value = Number.parseInt(text, 10);
  if (Number.isNaN(value) || value < MIN_PORT || value > MAX_PORT) return null;
  return value;
}

export function mcpUrl(port, token) {
  return `http://127.0.0.1:${port}/mcp?token=${token}`;
}

export function intervalLabel(ms, t) {
  return ms === 0 ? t('hotkey.mouse_move_interval_off') : `${ms}ms`;
}
