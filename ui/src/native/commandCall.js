// One call of a native command: the argument object without what is undefined, handed
// to the bridge, whose promise comes back unchanged. The command functions are generated
// from contract/commands.json and all call through here.
import { invoke } from './transport.js';

export function call(name, args = {}) {
  const present = {};
  for (const [key, value] of Object.entries(args)) {
    if (value !== undefined) present[key] = value;
  }
  return invoke(name, present);
}
