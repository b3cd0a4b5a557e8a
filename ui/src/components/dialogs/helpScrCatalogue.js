// The statement catalogue of the help dialog's SCR tab: categories in display order,
// each entry a sample (lines joined by "\n", inner lines indented by two blanks) and the
// key of its description. These samples are help texts of their own and may write a
// statement differently from the reference panel beside the editor.

const lines = (...rows) => rows.join('\n');
const entry = (sample, descKey) => ({ sample, descKey });

export const helpScrCatalogue = [
  {
    titleKey: 'scr.cat.timing',
    entries: [
      entry('WAIT 500', 'scr.desc.wait'),
      entry('WIN_WAIT Chrome 5000', 'scr.desc.win_wait'),
      // The statement takes its two variables before the time-out; without them it is refused.
      entry('WAIT_IMAGE ok bx by 5000', 'scr.desc.wait_image'),
      entry('WAIT_COLOR 100 200 255 0 0 5000', 'scr.desc.wait_color'),
    ],
  },
  {
    titleKey: 'scr.cat.keyboard',
    entries: [
      entry('KEY ENTER', 'scr.desc.key'),
      entry('KEY_DOWN SHIFT', 'scr.desc.key_down'),
      entry('KEY_UP SHIFT', 'scr.desc.key_up'),
      entry('TYPE Hello World', 'scr.desc.type'),
      entry('TYPE_VAR myvar', 'scr.desc.type_var'),
    ],
  },
  {
    titleKey: 'scr.cat.mouse',
    entries: [
      entry('MOUSE_MOVE 300 400', 'scr.desc.mouse_move'),
      entry('MOUSE_MOVE_VAR x y', 'scr.desc.mouse_move_var'),
      entry('CLICK', 'scr.desc.click'),
      entry('CLICK RIGHT', 'scr.desc.click_right'),
      entry('CLICK DOUBLE', 'scr.desc.click_double'),
      entry('SCROLL UP 3', 'scr.desc.scroll'),
    ],
  },
  {
    titleKey: 'scr.cat.flow',
    entries: [
      entry(lines('LOOP 5', '  KEY TAB', 'END'), 'scr.desc.loop'),
      entry('BREAK', 'scr.desc.break'),
      entry(lines('IF x > 5', '  TYPE done', 'ENDIF'), 'scr.desc.if'),
      entry(lines('IF x == 1', '  TYPE yes', 'ELSE', '  TYPE no', 'ENDIF'), 'scr.desc.if_else'),
    ],
  },
  {
    titleKey: 'scr.cat.vars',
    entries: [
      entry('SET x 10', 'scr.desc.set'),
      entry('ADD x 1', 'scr.desc.add'),
      entry('SUB x 1', 'scr.desc.sub'),
      entry('MUL x 2', 'scr.desc.mul'),
      entry('DIV x 2', 'scr.desc.div'),
      entry('RANDOM x 1 10', 'scr.desc.random'),
    ],
  },
  {
    titleKey: 'scr.cat.string',
    entries: [
      entry('CLIP_SET Hello', 'scr.desc.clip_set'),
      entry('CLIP_GET mytext', 'scr.desc.clip_get'),
      entry('STR_LEN mytext len', 'scr.desc.str_len'),
      entry('STR_CONTAINS mytext hi found', 'scr.desc.str_contains'),
      entry('STR_REPLACE mytext old new', 'scr.desc.str_replace'),
    ],
  },
  {
    titleKey: 'scr.cat.image',
    entries: [
      entry('FIND_IMAGE ok bx by', 'scr.desc.find_image'),
      entry('FIND_IMAGE ok bx by 0.9', 'scr.desc.find_image_thresh'),
      entry('FIND_IMAGE ok bx by thresh', 'scr.desc.find_image_thresh_var'),
      entry('WAIT_IMAGE ok bx by 5000', 'scr.desc.wait_image2'),
      entry('WAIT_IMAGE ok bx by 5000 thresh', 'scr.desc.wait_image_thresh_var'),
    ],
  },
  {
    titleKey: 'scr.cat.window',
    entries: [
      entry('WIN_FOCUS Notepad', 'scr.desc.win_focus'),
      entry('WIN_MINIMIZE Chrome', 'scr.desc.win_minimize'),
      entry('WIN_MAXIMIZE Chrome', 'scr.desc.win_maximize'),
      entry('WIN_RESTORE Chrome', 'scr.desc.win_restore'),
      entry('WIN_CLOSE Notepad', 'scr.desc.win_close'),
      entry('WIN_WAIT Chrome 5000', 'scr.desc.win_wait2'),
    ],
  },
  {
    titleKey: 'scr.cat.misc',
    entries: [
      entry('NOTIFY Done', 'scr.desc.notify'),
      entry('PROMPT "Enter name" name', 'scr.desc.prompt'),
      // Paths without a drive letter, which this desktop does not have.
      entry('READ_FILE data.txt content', 'scr.desc.read_file'),
      entry('WRITE_FILE out.txt content', 'scr.desc.write_file'),
      // Addresses under a domain reserved for documentation.
      entry('HTTP_GET https://example.com/data result', 'scr.desc.http_get'),
      entry('HTTP_POST https://example.com/api body result', 'scr.desc.http_post'),
    ],
  },
  {
    titleKey: 'scr.cat.other',
    entries: [
      entry('OCR text', 'scr.desc.ocr'),
      entry('OCR text 0 0 800 600', 'scr.desc.ocr_rect'),
      entry('CALL sub_script', 'scr.desc.call'),
      entry('PLAY macro_name', 'scr.desc.play'),
      entry('PRINT debug_msg', 'scr.desc.print'),
    ],
  },
  {
    titleKey: 'scr.cat.error',
    entries: [
      entry('GET_COLOR cr cg cb 100 200', 'scr.desc.get_color'),
      // FIND_IMAGE never fails (a missing image gives -1): the sample tries a statement that can.
      entry(lines('TRY', '  READ_FILE data.txt content', 'CATCH err', '  PRINT $err', 'ENDTRY'), 'scr.desc.try_catch'),
      entry('ERROR something failed', 'scr.desc.error'),
    ],
  },
];
