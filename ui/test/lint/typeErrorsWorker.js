// The type check of the whole page with planted files beside it, as `tsc` checks it, on a
// thread of its own: it runs for a long while on a busy machine, and the test's own thread
// must go on answering its runner meanwhile.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parentPort, workerData } from 'node:worker_threads';
import ts from 'typescript';

const UI = fileURLToPath(new URL('../..', import.meta.url));

function typeErrorsOf(planted) {
  const configFile = path.join(UI, 'jsconfig.json');
  const { config } = ts.readConfigFile(configFile, ts.sys.readFile);
  const parsed = ts.parseJsonConfigFileContent(config, ts.sys, UI);
  const texts = new Map(Object.entries(planted).map(([file, text]) => [path.join(UI, file), text]));
  const host = ts.createCompilerHost(parsed.options);
  const { fileExists, readFile, getSourceFile } = host;
  host.fileExists = (file) => texts.has(file) || fileExists(file);
  host.readFile = (file) => texts.get(file) ?? readFile(file);
  host.getSourceFile = (file, language, ...rest) =>
    texts.has(file) ? ts.createSourceFile(file, texts.get(file), language) : getSourceFile(file, language, ...rest);
  const program = ts.createProgram([...parsed.fileNames, ...texts.keys()], parsed.options, host);
  const errors = Object.fromEntries(Object.keys(planted).map((file) => [file, []]));
  for (const diagnostic of ts.getPreEmitDiagnostics(program)) {
    const file = diagnostic.file && path.relative(UI, diagnostic.file.fileName);
    if (file in errors) errors[file].push(`TS${diagnostic.code}`);
    else errors.elsewhere = [...(errors.elsewhere ?? []), `${file}: TS${diagnostic.code}`];
  }
  return errors;
}

parentPort.postMessage(typeErrorsOf(workerData));
