// Export and import of the backup from the more menu, reported in the toast; a failure
// stays until dismissed. A cancelled file dialog answers null and shows nothing.

export async function exportBackup({ exportData, showToast, t }) {
  try {
    const result = await exportData(t('data.export_title'), t('data.filter_label'));
    if (result == null) return;
    showToast(
      '✓ ' + t('data.export_done', { m: result.macro_count, s: result.script_count }),
    );
  } catch (error) {
    showToast('✗ ' + t('data.export_fail', { e: String(error) }), { lasting: true });
  }
}

export async function importBackup(mode, { importData, loadList, loadScriptList, showToast, t }) {
  try {
    const result = await importData(mode, t('data.import_title'), t('data.filter_label'));
    if (result == null) return;
    await loadList();
    await loadScriptList();
    const counts = { m: result.macro_count, s: result.script_count, k: result.skipped };
    const key = result.skipped > 0 ? 'data.import_done_skipped' : 'data.import_done';
    showToast('✓ ' + t(key, counts));
  } catch (error) {
    showToast('✗ ' + t('data.import_fail', { e: String(error) }), { lasting: true });
  }
}
