// The native side rejects with its error text; anything else is shown as it prints.
export const errorText = (error) => (error instanceof Error ? error.message : String(error));
