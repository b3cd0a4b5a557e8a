// An ESLint rule that holds the page's folders to their layers: a file may import from
// its own module and from modules of lower layers only. Relative imports are resolved
// against the importing file, so the check follows the folders, not the spelling.
import path from 'node:path';

// The module of `file` (relative to the source root): the longest listed folder that
// holds it, or the listed file itself.
function moduleOf(file, modules) {
  let found = null;
  for (const name of modules) {
    const holds = file === name || file.startsWith(`${name}/`);
    if (holds && (found === null || name.length > found.length)) found = name;
  }
  return found;
}

export const importLayers = {
  meta: {
    type: 'problem',
    docs: { description: 'imports run down the layers of the page, never up or sideways' },
    schema: [
      {
        type: 'object',
        properties: {
          root: { type: 'string' },
          layers: { type: 'array', items: { type: 'array', items: { type: 'string' } } },
        },
        required: ['root', 'layers'],
        additionalProperties: false,
      },
    ],
    messages: {
      upward: '{{from}} may not import {{to}}: {{to}} lies on a higher layer',
      sideways: '{{from}} may not import {{to}}: both lie on one layer',
      unlisted: '{{to}} belongs to no layer of the page',
      unlistedFile: 'this file belongs to no layer of the page: give its folder a layer',
    },
  },
  create(context) {
    const { root, layers } = context.options[0];
    const rank = new Map(layers.flatMap((layer, index) => layer.map((name) => [name, index])));
    const modules = [...rank.keys()];
    const relative = (file) => path.relative(root, file).split(path.sep).join('/');
    const from = moduleOf(relative(context.filename), modules);
    if (from === null) {
      return { Program: (node) => context.report({ node, messageId: 'unlistedFile' }) };
    }

    const check = (source) => {
      if (!source || typeof source.value !== 'string' || !source.value.startsWith('.')) return;
      const target = relative(path.resolve(path.dirname(context.filename), source.value));
      const to = moduleOf(target, modules);
      if (to === null) {
        context.report({ node: source, messageId: 'unlisted', data: { to: target } });
      } else if (rank.get(to) > rank.get(from)) {
        context.report({ node: source, messageId: 'upward', data: { from, to } });
      } else if (rank.get(to) === rank.get(from) && to !== from) {
        context.report({ node: source, messageId: 'sideways', data: { from, to } });
      }
    };
    return {
      ImportDeclaration: (node) => check(node.source),
      ExportNamedDeclaration: (node) => check(node.source),
      ExportAllDeclaration: (node) => check(node.source),
      ImportExpression: (node) => check(node.source),
    };
  },
};

export default { rules: { 'import-layers': importLayers } };
