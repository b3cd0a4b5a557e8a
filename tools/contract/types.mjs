// The type words of the contract description: primitives, names of its records, and T?
// (T or null), T[] (a list of T) and [T, T] (a pair written as an array of two). A type
// is parsed into a tree once; every output renders the tree in its own words.

export const PRIMITIVES = ['string', 'boolean', 'number', 'u16', 'u32', 'u64', 'i32', 'time'];

// string -> tree: a primitive's name, { ref }, { nullable }, { list } or { pair }. Throws a
// message naming the text for anything else.
export function parseType(text) {
  let at = 0;
  const fail = () => {
    throw new Error(`\`${text}\` is not a type`);
  };
  const skipBlanks = () => {
    while (text[at] === ' ') at += 1;
  };
  const base = () => {
    skipBlanks();
    if (text[at] === '[') {
      at += 1;
      const first = type();
      skipBlanks();
      if (text[at] !== ',') fail();
      at += 1;
      const second = type();
      skipBlanks();
      if (text[at] !== ']' || JSON.stringify(first) !== JSON.stringify(second)) fail();
      at += 1;
      return { pair: first };
    }
    const word = /^[A-Za-z][A-Za-z0-9]*/.exec(text.slice(at));
    if (!word) fail();
    at += word[0].length;
    return PRIMITIVES.includes(word[0]) || word[0] === 'null' ? word[0] : { ref: word[0] };
  };
  const type = () => {
    let tree = base();
    for (;;) {
      if (text.startsWith('?', at)) {
        at += 1;
        tree = { nullable: tree };
      } else if (text.startsWith('[]', at)) {
        at += 2;
        tree = { list: tree };
      } else {
        return tree;
      }
    }
  };
  if (typeof text !== 'string') fail();
  const tree = type();
  skipBlanks();
  if (at !== text.length) fail();
  return tree;
}

// The names of records a tree refers to.
export function referencedNames(tree) {
  if (typeof tree === 'string') return [];
  if (tree.ref) return [tree.ref];
  return referencedNames(tree.nullable ?? tree.list ?? tree.pair);
}

// The canonical text of a tree, as the C++ codecs name what they read ("MacroEvent[]").
export function typeText(tree) {
  if (typeof tree === 'string') return tree;
  if (tree.ref) return tree.ref;
  if (tree.nullable) return `${typeText(tree.nullable)}?`;
  if (tree.list) return `${typeText(tree.list)}[]`;
  const inner = typeText(tree.pair);
  return `[${inner}, ${inner}]`;
}

// The page's JSDoc type of a tree.
export function pageType(tree) {
  if (typeof tree === 'string') {
    if (tree === 'string' || tree === 'time') return 'string';
    if (tree === 'boolean' || tree === 'null') return tree;
    return 'number';
  }
  if (tree.ref) return tree.ref;
  if (tree.nullable) return `${pageType(tree.nullable)} | null`;
  if (tree.list) {
    const inner = pageType(tree.list);
    return inner.includes('|') ? `(${inner})[]` : `${inner}[]`;
  }
  const inner = pageType(tree.pair);
  return `[${inner}, ${inner}]`;
}

// The JSON Schema type of a tree, as tools/list announces an argument.
export function schemaType(tree) {
  if (typeof tree !== 'string') {
    if (tree.nullable) return schemaType(tree.nullable);
    return tree.ref ? 'object' : 'array';
  }
  if (tree === 'string' || tree === 'time') return 'string';
  if (tree === 'boolean' || tree === 'number') return tree;
  return 'integer';
}
