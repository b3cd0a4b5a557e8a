// Answers to overlapping requests can come back in any order; only the answer to the
// request made last is applied.
export function createLatestOnly() {
  let latest = 0;
  return {
    // Returns a guard for a new request: guard(fn) runs fn only if no newer request began.
    begin() {
      latest += 1;
      const mine = latest;
      return (apply) => (...args) => {
        if (mine === latest) apply(...args);
      };
    },
  };
}
