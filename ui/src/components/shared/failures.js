// The native side rejects with its error text; anything else is shown as it prints.
export const errorText = (error) => (error instanceof Error ? error.message : String(error));

// A handler for a promise's rejection that only logs it, under the name of what failed.
export const logFailure = (name) => (error) => console.error(`${name}:`, error);
