// The statement reference shown beside the editor: one list per language, the same
// statements in the same order. Sample lines inside a block are indented by two blanks.
import keyNames from '../../../../contract/key_names.json' with { type: 'json' };

const lines = (...rows) => rows.join('\n');

// Sample lines that both languages share, by entry number.
const SHARED_SAMPLES = {
  1: lines('WAIT 500'),
  2: lines('KEY A', 'KEY ENTER', 'KEY F5'),
  3: lines('KEY_DOWN SHIFT'),
  4: lines('KEY_UP SHIFT'),
  5: lines('TYPE Hello World!', 'TYPE こんにちは'),
  6: lines('MOUSE_MOVE 100 200'),
  7: lines('CLICK left', 'CLICK right', 'CLICK left DOUBLE'),
  8: lines('MOUSE_DOWN left', 'MOUSE_UP left'),
  9: lines('SCROLL DOWN 3', 'SCROLL UP 5'),
  10: lines('LOOP 3', '  KEY TAB', '  WAIT 100', 'END'),
  11: lines('SET counter 0', 'SET x 3.5'),
  12: lines('ADD counter 1', 'SUB x 0.5'),
  15: lines('CLIP_GET text'),
  16: lines('CLIP_GET text', 'TYPE_VAR text'),
  20: lines(
    'FIND_IMAGE ok_button $x $y',
    'FIND_IMAGE icon $px $py 0.9',
    'IF $x > 0',
    '  MOUSE_MOVE_VAR $x $y',
    '  CLICK left',
    'ENDIF',
  ),
  21: lines('WAIT_IMAGE loading $x $y 10000', 'MOUSE_MOVE_VAR $x $y', 'CLICK left'),
  22: lines('FIND_IMAGE btn $x $y', 'MOUSE_MOVE_VAR $x $y', 'CLICK left'),
  23: lines('HTTP_GET https://api.example.com/data result'),
  24: lines('CLIP_SET {"key":"value"}', 'CLIP_GET body', 'HTTP_POST https://api.example.com/api body result'),
  26: lines('LOOP 0', 'FIND_IMAGE btn $x $y', 'IF $x > 0', '  BREAK', 'ENDIF', 'WAIT 500', 'END'),
  // WAIT takes a number written in the statement, never a variable: "WAIT delay" is refused.
  27: lines('RANDOM delay 300 800'),
  // File paths without a drive letter, which this desktop does not have (WRITE_FILE would
  // find no folder "C:" and creates none).
  29: lines('READ_FILE data.txt content', 'PRINT content'),
  30: lines('CLIP_GET text', 'WRITE_FILE out.txt text'),
  32: lines('WIN_WAIT Notepad', 'WIN_WAIT Chrome 5000'),
  33: lines('CLIP_GET text', 'STR_LEN text len', 'PRINT len'),
  35: lines('STR_REPLACE text hello world'),
  36: lines('WAIT_COLOR 100 200 255 0 0 5000'),
  37: lines('GET_COLOR cr cg cb 100 200', 'PRINT cr'),
  38: lines('OCR text', 'OCR text 0 0 800 600'),
  40: lines('TRY', '  READ_FILE data.txt content', 'CATCH err', '  PRINT err', 'ENDTRY'),
};

const ENGLISH_SAMPLES = {
  ...SHARED_SAMPLES,
  13: lines('IF counter > 5', '  TYPE done', 'ELSE', '  ADD counter 1', 'ENDIF'),
  14: lines('CLIP_SET Hello World'),
  17: lines('WIN_FOCUS Notepad'),
  18: lines('WIN_MINIMIZE Chrome', 'WIN_MAXIMIZE Chrome'),
  19: lines('WIN_CLOSE Notepad'),
  25: lines('PRINT processing'),
  28: lines('NOTIFY Processing complete'),
  31: lines('PROMPT Enter your name name', 'TYPE_VAR name'),
  34: lines('STR_CONTAINS text hello found', 'IF found == 1', '  PRINT found', 'ENDIF'),
  39: lines('IF counter < 0', '  ERROR Invalid counter', 'ENDIF'),
};

const JAPANESE_SAMPLES = {
  ...SHARED_SAMPLES,
  13: lines('IF counter > 5', '  TYPE 終了', 'ELSE', '  ADD counter 1', 'ENDIF'),
  14: lines('CLIP_SET Hello World', 'CLIP_SET コピーするテキスト'),
  17: lines('WIN_FOCUS Notepad', 'WIN_FOCUS メモ帳'),
  18: lines('WIN_MINIMIZE Chrome', 'WIN_MAXIMIZE Chrome', 'WIN_RESTORE Chrome'),
  19: lines('WIN_CLOSE メモ帳'),
  25: lines('PRINT 処理中'),
  28: lines('NOTIFY 処理が完了しました'),
  31: lines('PROMPT 名前を入力してください name', 'TYPE_VAR name'),
  34: lines('STR_CONTAINS text hello found', 'IF found == 1', '  PRINT 見つかった', 'ENDIF'),
  39: lines('IF counter < 0', '  ERROR カウンターが不正です', 'ENDIF'),
};

const ENGLISH_ROWS = [
  ['WAIT <ms>', 'Wait for the specified number of milliseconds'],
  ['KEY <name>', 'Press and release a key'],
  ['KEY_DOWN <name>', 'Hold a key down'],
  ['KEY_UP <name>', 'Release a held key'],
  ['TYPE <text>', 'Type text (Unicode supported)'],
  ['MOUSE_MOVE <x> <y>', 'Move the mouse to coordinates'],
  ['CLICK <button> [DOUBLE]', 'Click a mouse button. DOUBLE for double-click'],
  ['MOUSE_DOWN / MOUSE_UP <button>', 'Press / release a mouse button'],
  ['SCROLL <direction> <amount>', 'Scroll. Direction: UP / DOWN / LEFT / RIGHT'],
  ['LOOP <count> … END', 'Repeat. 0 = infinite loop. Nestable'],
  ['SET <var> <value>', 'Set a variable to a value'],
  ['ADD / SUB / MUL / DIV <var> <value>', 'Add / subtract / multiply / divide a variable'],
  ['IF <var> <op> <value> … ELSE … ENDIF', 'Conditional. Operators: > < >= <= == !='],
  ['CLIP_SET <text>', 'Set clipboard text'],
  ['CLIP_GET <var>', 'Read clipboard into a string variable'],
  ['TYPE_VAR <var>', 'Type a string variable (from CLIP_GET)'],
  ['WIN_FOCUS <title>', 'Bring window with matching title to front'],
  ['WIN_MINIMIZE / WIN_MAXIMIZE / WIN_RESTORE <title>', 'Minimize / maximize / restore a window'],
  ['WIN_CLOSE <title>', 'Close window with matching title'],
  [
    'FIND_IMAGE <name> <$x_var> <$y_var> [threshold]',
    'Find a template image on screen and store the center coordinates in variables. Stores -1 if not found',
  ],
  [
    'WAIT_IMAGE <name> <$x_var> <$y_var> <timeout_ms> [threshold]',
    'Wait for an image to appear on screen and store its coordinates. Stores -1 on timeout and continues',
  ],
  ['MOUSE_MOVE_VAR <$x_var> <$y_var>', 'Move the mouse to coordinates stored in variables'],
  [
    'HTTP_GET <url> <result_var>',
    'Send an HTTP GET request and store the response body in a string variable',
  ],
  [
    'HTTP_POST <url> <body_var> <result_var>',
    'Send an HTTP POST request. Body is taken from a string variable. Response stored in result_var',
  ],
  ['PRINT <text>', 'Debug output. Prints text to the console log'],
  ['BREAK', 'Break out of the innermost LOOP'],
  [
    'RANDOM <var> <min> <max>',
    'Store a random number between min and max in a variable (decimal supported)',
  ],
  ['NOTIFY <text>', 'Show a toast notification (non-blocking)'],
  ['READ_FILE <path> <result_var>', 'Read a text file and store its contents in a string variable'],
  ['WRITE_FILE <path> <content_var>', "Write a string variable's contents to a text file"],
  [
    'PROMPT <message> <result_var>',
    "Show an input dialog and store the user's input in a string variable",
  ],
  ['WIN_WAIT <title> [timeout_ms]', 'Wait until a window with the matching title appears (default 10s)'],
  [
    'STR_LEN <str_var> <result_var>',
    'Store the character count of a string variable in a numeric variable',
  ],
  [
    'STR_CONTAINS <str_var> <needle> <result_var>',
    'Check if a string variable contains a substring. Stores 1 (found) or 0 (not found)',
  ],
  [
    'STR_REPLACE <str_var> <from> <to>',
    'Replace all occurrences of a substring in a string variable (modifies the variable in place)',
  ],
  [
    'WAIT_COLOR <x> <y> <r> <g> <b> [timeout_ms]',
    'Wait until the pixel at (x, y) matches the given RGB color (default 5s)',
  ],
  [
    'GET_COLOR <r_var> <g_var> <b_var> <x> <y>',
    'Store the RGB values of the pixel at (x, y) in numeric variables',
  ],
  [
    'OCR <result_var> [x y width height]',
    'Read text from screen (or a region) using OCR and store in a string variable',
  ],
  ['ERROR <message>', 'Throw an error. Can be caught by TRY/CATCH'],
  [
    'TRY … CATCH [var] … ENDTRY',
    'Error handling block. Errors inside TRY are caught by CATCH and execution continues',
  ],
];

const JAPANESE_ROWS = [
  ['WAIT <ms>', '指定ミリ秒だけ待機する'],
  ['KEY <キー名>', 'キーを押して離す'],
  ['KEY_DOWN <キー名>', 'キーを押したままにする'],
  ['KEY_UP <キー名>', '押したキーを離す'],
  ['TYPE <テキスト>', 'テキストを入力する（日本語・記号対応）'],
  ['MOUSE_MOVE <x> <y>', 'マウスを指定座標に移動する'],
  ['CLICK <ボタン> [DOUBLE]', 'マウスボタンをクリック。DOUBLE で2回'],
  ['MOUSE_DOWN / MOUSE_UP <ボタン>', 'マウスボタンを押す / 離す'],
  ['SCROLL <方向> <量>', 'スクロールする。方向: UP / DOWN / LEFT / RIGHT'],
  ['LOOP <回数> … END', '繰り返す。0 = 無限ループ。ネスト可'],
  ['SET <変数> <数値>', '変数に値をセットする'],
  ['ADD / SUB / MUL / DIV <変数> <数値>', '変数を加算 / 減算 / 乗算 / 除算する'],
  ['IF <変数> <演算子> <数値> … ELSE … ENDIF', '条件分岐。演算子: > < >= <= == !='],
  ['CLIP_SET <テキスト>', 'クリップボードにテキストをセットする'],
  ['CLIP_GET <変数名>', 'クリップボードの内容を文字列変数に読み込む'],
  ['TYPE_VAR <変数名>', 'CLIP_GET で読み込んだ文字列変数を入力する'],
  ['WIN_FOCUS <タイトル>', 'タイトルに部分一致するウィンドウを前面に表示する'],
  ['WIN_MINIMIZE / WIN_MAXIMIZE / WIN_RESTORE <タイトル>', 'ウィンドウを最小化 / 最大化 / 通常サイズに戻す'],
  ['WIN_CLOSE <タイトル>', 'タイトルに部分一致するウィンドウを閉じる'],
  [
    'FIND_IMAGE <名前> <$x変数> <$y変数> [閾値]',
    '画面上でテンプレート画像を検索し座標を変数に格納。見つからない場合は -1 を格納',
  ],
  [
    'WAIT_IMAGE <名前> <$x変数> <$y変数> <タイムアウトms> [閾値]',
    '画像が画面に現れるまで待機し座標を格納。タイムアウト時は -1 を格納して継続',
  ],
  ['MOUSE_MOVE_VAR <$x変数> <$y変数>', '変数で指定した座標にマウスを移動する'],
  ['HTTP_GET <URL> <結果変数>', 'HTTP GET リクエストを送り、レスポンスボディを文字列変数に格納する'],
  [
    'HTTP_POST <URL> <ボディ変数> <結果変数>',
    'HTTP POST リクエストを送る。ボディは文字列変数から取得。レスポンスを結果変数に格納する',
  ],
  ['PRINT <テキスト>', 'デバッグ用。コンソールにテキストを出力する'],
  ['BREAK', 'LOOP を途中で脱出する。ネストしている場合は直近の LOOP のみ脱出'],
  ['RANDOM <変数> <最小値> <最大値>', '最小値～最大値の乱数を変数に格納する（小数対応）'],
  ['NOTIFY <テキスト>', '通知トーストを表示する（非ブロッキング）'],
  ['READ_FILE <パス> <結果変数>', 'テキストファイルを読み込み文字列変数に格納する'],
  ['WRITE_FILE <パス> <内容変数>', '文字列変数の内容をテキストファイルに書き込む'],
  [
    'PROMPT <メッセージ> <結果変数>',
    'ユーザーに入力を求めるダイアログを表示し、入力値を文字列変数に格納する',
  ],
  ['WIN_WAIT <タイトル> [タイムアウトms]', '指定タイトルのウィンドウが現れるまで待機する（デフォルト10秒）'],
  ['STR_LEN <文字列変数> <数値結果変数>', '文字列変数の文字数を数値変数に格納する'],
  [
    'STR_CONTAINS <文字列変数> <検索文字列> <数値結果変数>',
    '文字列変数が検索文字列を含むか確認し、結果（1/0）を数値変数に格納する',
  ],
  ['STR_REPLACE <文字列変数> <検索> <置換>', '文字列変数内の文字列を置換する（変数が直接変更される）'],
  [
    'WAIT_COLOR <x> <y> <r> <g> <b> [タイムアウトms]',
    '指定座標のピクセル色が一致するまで待機する（デフォルト5秒）',
  ],
  ['GET_COLOR <r変数> <g変数> <b変数> <x> <y>', '指定座標のピクセルの RGB 値を変数に格納する'],
  ['OCR <結果変数> [x y 幅 高さ]', '画面またはキャプチャ領域のテキストを OCR で読み取り変数に格納する'],
  ['ERROR <メッセージ>', 'エラーを発生させる。TRY/CATCH で捕捉できる'],
  [
    'TRY … CATCH [変数] … ENDTRY',
    'エラーハンドリングブロック。TRY 内のエラーを CATCH で捕捉して継続できる',
  ],
];

const toEntries = (rows, samples) =>
  rows.map(([cmd, desc], index) => ({ cmd, desc, example: samples[index + 1] }));

export const ENGLISH_REFERENCE = toEntries(ENGLISH_ROWS, ENGLISH_SAMPLES);
export const JAPANESE_REFERENCE = toEntries(JAPANESE_ROWS, JAPANESE_SAMPLES);

export function referenceEntriesFor(lang) {
  return lang === 'ja' ? JAPANESE_REFERENCE : ENGLISH_REFERENCE;
}

// A display list for the key statements, not the language's own key table, which accepts
// further names: the one key-name table holds both.
export const REFERENCE_KEY_NAMES = Object.freeze([...keyNames.referencePanel]);
