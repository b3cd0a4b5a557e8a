// Helpers of the sidebar's browser tests and benchmarks: a seeded library, and the
// measurements taken inside the page.

export const uuidOf = (n) => `aaaaaaaa-0000-4000-8000-${String(n).padStart(12, '0')}`;

// `count` macros, every tenth in one of a few folders; listed newest first, so the
// names run down from the highest number.
export function macroLibrary(count) {
  const folders = ['Archive', 'daily', 'Reports', '10 mins', '9 mins'];
  return Array.from({ length: count }, (_, index) => ({
    id: uuidOf(index + 1),
    name: `macro ${String(index + 1).padStart(5, '0')}`,
    folder: index % 10 === 0 ? folders[(index / 10) % folders.length] : null,
    events: [],
  }));
}

export async function rowNames(page) {
  return page.$$eval('[data-item-id]', (rows) =>
    rows
      .filter((row) => row.parentElement !== document.body)
      .map((row) => row.querySelector('span.truncate').textContent),
  );
}

// Presses the grip of the row `from`, moves in `steps` to the middle of the row `to`
// and releases there, with the real pointer.
export async function dragRow(page, from, to, { steps = 8, beforeRelease } = {}) {
  const grip = await page.locator(`[data-item-id="${from}"] span[title]`).boundingBox();
  const target = await page.locator(`[data-item-id="${to}"]`).boundingBox();
  await page.mouse.move(grip.x + grip.width / 2, grip.y + grip.height / 2);
  await page.mouse.down();
  await page.mouse.move(target.x + target.width / 2, target.y + target.height / 2, { steps });
  if (beforeRelease) await beforeRelease();
  await page.mouse.up();
}
