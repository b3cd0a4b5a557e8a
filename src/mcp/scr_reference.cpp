// The script language reference that get_scr_reference answers: help text for agents
// writing scripts, not the grammar itself.

#include <string>
#include <utility>

#include "mcp/tool_bodies.hpp"
#include "mcp/tools.hpp"
#include "script/key_name_table.hpp"

namespace dovrenik::mcp {

namespace {

// The text up to the key names, sent to the agent as it stands here. The named raw-string
// delimiter lets quotes, brackets and backslashes appear unescaped, and every line break and blank
// in it is part of the answer. It is a plain literal that nothing here compares with the parser,
// so a command that changes in the language must be changed here by hand. Commands are described
// in both halves: PRINT, BREAK, TRY and the image statements, for example, stand in the second
// one. The last line must stay the key-name heading, because the key list is appended right after
// it.
constexpr std::string_view kReferenceBeforeKeys = R"reference(# SCR スクリプトコマンドリファレンス

1行に1コマンドを書きます。キーワードとキー名は大文字・小文字を区別しません。

## 基本コマンド
```
WAIT <ミリ秒>                  # 指定時間待機 (例: WAIT 500)
KEY <キー名>                   # キーを押して離す (例: KEY ENTER)
KEY_DOWN <キー名>              # キーを押したままにする (例: KEY_DOWN SHIFT)
KEY_UP <キー名>                # 押したキーを離す (例: KEY_UP SHIFT)
TYPE <テキスト>                # 行の残りを入力、前後の空白は除く (例: TYPE Hello World)
CLICK [LEFT|RIGHT|MIDDLE]      # 現在位置でクリック (省略時 LEFT)
CLICK DOUBLE                   # 左ボタンでダブルクリック
MOUSE_MOVE <x> <y>             # マウスを画面座標へ移動 (例: MOUSE_MOVE 300 400)
MOUSE_DOWN [LEFT|RIGHT|MIDDLE] # ボタンを押したままにする
MOUSE_UP [LEFT|RIGHT|MIDDLE]   # 押したボタンを離す
SCROLL <UP|DOWN|LEFT|RIGHT> <量> # ホイールをスクロール (例: SCROLL DOWN 3)
```

## 変数・演算
```
SET <変数> <数値>              # 数値変数に代入 (例: SET count 0)
ADD <変数> <数値>              # 加算 (例: ADD count 1)
SUB <変数> <数値>              # 減算 (例: SUB count 1)
MUL <変数> <数値>              # 乗算 (例: MUL price 2)
DIV <変数> <数値>              # 除算、0 で割るとエラー (例: DIV total 4)
```

## 条件分岐
```
IF <変数> <演算子> <数値>      # 演算子: > < == != >= <= (例: IF count > 5)
  ...
ELSE                           # 省略可
  ...
ENDIF
```

## ループ
```
LOOP <回数>                    # 指定回数繰り返す (0 = 無限ループ)
  ...
END
```

## クリップボード
```
CLIP_SET <テキスト>            # クリップボードにテキストを設定
CLIP_GET <変数>                # クリップボードの内容を文字列変数へ
TYPE_VAR <変数>                # 文字列変数の内容を入力
```

## ウィンドウ操作（タイトル部分一致）
```
WIN_FOCUS <タイトル>           # ウィンドウを前面へ (例: WIN_FOCUS Firefox)
WIN_MINIMIZE <タイトル>        # 最小化
WIN_MAXIMIZE <タイトル>        # 最大化
WIN_RESTORE <タイトル>         # 元のサイズに戻す
WIN_CLOSE <タイトル>           # 閉じる
```

## 呼び出し
```
CALL <スクリプト名>            # 別のスクリプトを実行 (ネストは最大10段)
PLAY <マクロ名>                # 保存済みのRECマクロを再生
```

## コメント
```
# で始まる行はコメントです
```

## 使用できるキー名
)reference";

// The key list comes from the key-name table, so it names only keys the language knows.
// FIND_IMAGE and WAIT_IMAGE never fail (a missing image gives -1, -1): the notes name only
// statements whose failure TRY can catch.
constexpr std::string_view kReferenceAfterKeys = R"reference(
## スクリプト例

### ブラウザでURLを開く
```
WIN_FOCUS Firefox
WAIT 500
KEY_DOWN CTRL
KEY L
KEY_UP CTRL
TYPE https://example.com
KEY ENTER
```

### 番号付きで繰り返し入力
```
SET i 1
LOOP 3
  IF i == 1
    TYPE 1. 項目
  ENDIF
  IF i == 2
    TYPE 2. 項目
  ENDIF
  IF i == 3
    TYPE 3. 項目
  ENDIF
  KEY ENTER
  ADD i 1
END
```

### 変数で分岐
```
SET score 80
IF score >= 60
  PRINT 合格
ELSE
  PRINT 不合格
ENDIF
```

### ウィンドウを切り替えて入力・貼り付け
```
WIN_FOCUS メモ帳
CLIP_SET こんにちは
TYPE 件名:
KEY_DOWN CTRL
KEY V
KEY_UP CTRL
```

## ループ制御
```
BREAK                          # いちばん内側の LOOP を抜ける
```

## デバッグ
```
PRINT <テキスト>               # 実行ログにテキストを出力
RANDOM <変数> <最小> <最大>    # 範囲内の乱数を代入 (例: RANDOM wait_ms 100 500)
```

## 画像認識（要: テンプレート画像登録）
```
FIND_IMAGE <画像名> <x変数> <y変数> [しきい値]  # 一致した中心座標、見つからなければ -1, -1
WAIT_IMAGE <画像名> <x変数> <y変数> [タイムアウトms] [しきい値]  # 既定 5000ms
MOUSE_MOVE_VAR <x変数> <y変数> # 変数の座標へマウスを移動
```

## HTTP
```
HTTP_GET <URL> <結果変数>                # 応答本文を文字列変数へ
HTTP_POST <URL> <本文変数> <結果変数>    # application/json として送信
```

## 色操作
```
WAIT_COLOR <x> <y> <r> <g> <b> [タイムアウトms]  # 指定色になるまで待機 (既定 5000ms)
GET_COLOR <r変数> <g変数> <b変数> <x> <y>        # 画素の色を取得
```

## エラーハンドリング
```
TRY
  ...
CATCH [$変数]                  # エラーメッセージを変数へ (省略可)
  ...
ENDTRY
ERROR <メッセージ>             # エラーを発生させる
```

## OCR（文字認識）
```
OCR <変数>                     # 画面全体の文字を読み取る
OCR <変数> <x> <y> <幅> <高さ> # 矩形範囲の文字を読み取る
```

## 通知・ファイル
```
NOTIFY <テキスト>              # デスクトップ通知を表示
READ_FILE <パス> <変数>        # ファイルの内容を文字列変数へ
WRITE_FILE <パス> <変数>       # 文字列変数の内容をファイルへ書き込む
PROMPT <メッセージ> <変数>     # 入力ダイアログの結果を変数へ
```

## ウィンドウ待機
```
WIN_WAIT <タイトル> [タイムアウトms]  # タイトル部分一致のウィンドウを待つ (既定 10000ms)
```

## 文字列操作
```
STR_LEN <変数> <結果変数>              # 文字数を数値変数へ
STR_CONTAINS <変数> <検索> <結果変数>  # 含めば 1、なければ 0
STR_REPLACE <変数> <検索> <置換>       # 変数内の文字列を置換
```

## 注意事項
- 座標は画面左上を原点とするピクセル単位です
- TYPE は行の残りを入力します（引用符は不要）。行は前後の空白を除いて読まれるので、末尾の空白は KEY SPACE で打ちます
- LOOP 内のインデントは自由です
- 数値変数と文字列変数は別々に管理されます
- OCR はこのプラットフォームでは文字認識を行わず、常に空の文字列になります
- ファイルのパスはホームディレクトリ内に限られます
- HTTP_GET・READ_FILE の失敗は TRY/CATCH で捕捉できます
- 画像認識と色操作は X11 とスクリーンコピー対応の Wayland で動作します

## 画像認識の典型パターン
```
FIND_IMAGE button bx by
IF bx < 0
  ERROR ボタンが見つかりません
ENDIF
MOUSE_MOVE_VAR bx by
CLICK

WAIT_IMAGE button bx by 10000
MOUSE_MOVE_VAR bx by
CLICK
```
)reference";

}  // namespace

// Joins three pieces in a fixed order: the first half, the key names, the second half. The order
// carries meaning, since the first half ends with the heading that the key names belong under.
// Neither the environment nor the call is read, so no lock is needed, arguments do not alter the
// answer, and it can be given while a script or macro runs.
ToolResult tool_get_scr_reference(ToolEnvironment&, const ToolCall&) {
    // Copies the view into a string that owns its text, since a string_view cannot be appended to.
    std::string reference(kReferenceBeforeKeys);
    // Nothing is put between the heading and this text or around its entries, so any separators in
    // the list have to come from the table itself.
    reference += key_name_table::agent_reference;
    // This half begins with a line break, the one right after its opening delimiter. It ends the
    // last line of the key list; without it the next heading could run on in that line and no
    // longer be read as a heading.
    reference += kReferenceAfterKeys;
    return text_result(std::move(reference));
}

}  // namespace dovrenik::mcp
