// A description that does not hold together: the message names the file and the entry.
export class ContractError extends Error {
  constructor(file, message) {
    super(`${file}: ${message}`);
    this.file = file;
  }
}
