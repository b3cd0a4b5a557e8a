// Where the page finds what the contract generator wrote: the build folder's
// generated/ui (scripts/build-ui and ctest say which build folder; `build` otherwise).
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = fileURLToPath(new URL('.', import.meta.url));
const buildDir = process.env.DOVRENIK_BUILD_DIR ?? resolve(here, '..', 'build');

export const generatedAlias = { '@generated': resolve(buildDir, 'generated', 'ui') };
