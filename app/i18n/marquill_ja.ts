<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>Designer</name>
    <message>
        <source>%1 copied</source>
        <translation>%1 個をコピーしました</translation>
    </message>
    <message>
        <source>%1 selected (changes apply to all)</source>
        <translation>%1 個を選択中 (変更はすべてに)</translation>
    </message>
    <message>
        <source>%1: enter a value from %2 to %3</source>
        <translation>%1 は %2 から %3 の範囲で入力してください</translation>
    </message>
    <message>
        <source>%1: the value %2 was not accepted</source>
        <translation>%1 の値 %2 は受け付けられませんでした</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>コピー(&amp;C)</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>削除(&amp;D)</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>編集(&amp;E)</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>ファイル(&amp;F)</translation>
    </message>
    <message>
        <source>&amp;Insert</source>
        <translation>挿入(&amp;I)</translation>
    </message>
    <message>
        <source>&amp;Paste</source>
        <translation>貼り付け(&amp;P)</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>保存(&amp;S)</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>表示(&amp;V)</translation>
    </message>
    <message>
        <source>Add %1</source>
        <translation>%1 の追加</translation>
    </message>
    <message>
        <source>Align lefts</source>
        <translation>左端を揃える</translation>
    </message>
    <message>
        <source>Align bottoms</source>
        <translation>下端を揃える</translation>
    </message>
    <message>
        <source>Align centres</source>
        <translation>左右中央を揃える</translation>
    </message>
    <message>
        <source>Align rights</source>
        <translation>右端を揃える</translation>
    </message>
    <message>
        <source>Align tops</source>
        <translation>上端を揃える</translation>
    </message>
    <message>
        <source>Bring to front</source>
        <translation>最前面へ移動</translation>
    </message>
    <message>
        <source>C&amp;lose</source>
        <translation>閉じる(&amp;C)</translation>
    </message>
    <message>
        <source>Cannot save: </source>
        <translation>保存できません: </translation>
    </message>
    <message numerus="yes">
        <source>Cannot save: the layout has %n problem(s)</source>
        <translation>
            <numerusform>保存できません: レイアウトに %n 件の問題があります</numerusform>
        </translation>
    </message>
    <message>
        <source>Cu&amp;t</source>
        <translation>切り取り(&amp;T)</translation>
    </message>
    <message>
        <source>Change %1</source>
        <translation>%1 の変更</translation>
    </message>
    <message>
        <source>Class</source>
        <translation>クラス</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>Distribute</source>
        <translation>等間隔に並べる</translation>
    </message>
    <message>
        <source>Distribute horizontally</source>
        <translation>左右に等間隔で並べる</translation>
    </message>
    <message>
        <source>Form image...</source>
        <translation>用紙の画像...</translation>
    </message>
    <message>
        <source>Form image: %1</source>
        <translation>用紙の画像: %1</translation>
    </message>
    <message>
        <source>Images (*.png *.jpg *.jpeg *.bmp)</source>
        <translation>画像 (*.png *.jpg *.jpeg *.bmp)</translation>
    </message>
    <message>
        <source>Label</source>
        <translation>ラベル</translation>
    </message>
    <message>
        <source>Layout designer</source>
        <translation>レイアウトの編集</translation>
    </message>
    <message>
        <source>Layout designer - %1%2</source>
        <translation>レイアウトの編集 - %1%2</translation>
    </message>
    <message>
        <source>Layouts (*.layout)</source>
        <translation>レイアウト (*.layout)</translation>
    </message>
    <message>
        <source>Line</source>
        <translation>線</translation>
    </message>
    <message>
        <source>Move</source>
        <translation>移動</translation>
    </message>
    <message>
        <source>Not an image: %1</source>
        <translation>画像ではありません: %1</translation>
    </message>
    <message>
        <source>Note: </source>
        <translation>注意: </translation>
    </message>
    <message>
        <source>Nothing selected</source>
        <translation>項目が選ばれていません</translation>
    </message>
    <message>
        <source>Page number</source>
        <translation>ページ番号</translation>
    </message>
    <message>
        <source>Palette</source>
        <translation>パレット</translation>
    </message>
    <message>
        <source>Panel</source>
        <translation>パネル</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>貼り付け</translation>
    </message>
    <message>
        <source>Picture</source>
        <translation>画像</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>プレビュー</translation>
    </message>
    <message>
        <source>Problems</source>
        <translation>問題</translation>
    </message>
    <message>
        <source>Properties</source>
        <translation>プロパティ</translation>
    </message>
    <message>
        <source>Rectangle</source>
        <translation>四角形</translation>
    </message>
    <message>
        <source>Redo</source>
        <translation>やり直し</translation>
    </message>
    <message>
        <source>Remove form image</source>
        <translation>用紙の画像を外す</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>名前の変更</translation>
    </message>
    <message>
        <source>Resize</source>
        <translation>大きさの変更</translation>
    </message>
    <message>
        <source>Save &amp;As...</source>
        <translation>名前を付けて保存(&amp;A)...</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>名前を付けて保存</translation>
    </message>
    <message>
        <source>Save the changes?</source>
        <translation>変更を保存しますか?</translation>
    </message>
    <message>
        <source>Saved: %1</source>
        <translation>保存しました: %1</translation>
    </message>
    <message>
        <source>Scanned form image</source>
        <translation>用紙のスキャン画像</translation>
    </message>
    <message>
        <source>Same size</source>
        <translation>同じサイズにする</translation>
    </message>
    <message>
        <source>Select &amp;all</source>
        <translation>すべて選択(&amp;A)</translation>
    </message>
    <message>
        <source>Send to back</source>
        <translation>最背面へ移動</translation>
    </message>
    <message>
        <source>Snap to grid</source>
        <translation>グリッドに合わせる</translation>
    </message>
    <message>
        <source>Summary</source>
        <translation>集計値</translation>
    </message>
    <message>
        <source>The layout could not be saved</source>
        <translation>保存できませんでした</translation>
    </message>
    <message>
        <source>There is no panel to put the item on: add a panel first</source>
        <translation>項目を置くパネルがありません: 先にパネルを追加してください</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>元に戻す</translation>
    </message>
    <message>
        <source>View</source>
        <translation>表示</translation>
    </message>
    <message>
        <source>Wrapping label</source>
        <translation>折り返しラベル</translation>
    </message>
    <message>
        <source>Zoom </source>
        <translation>倍率 </translation>
    </message>
    <message>
        <source>choose a value from the list</source>
        <translation>一覧の値を選んでください</translation>
    </message>
    <message>
        <source>enter a colour such as clBlack or $00RRGGBB</source>
        <translation>色は clBlack や $00RRGGBB で入力してください</translation>
    </message>
    <message>
        <source>enter a number</source>
        <translation>数値を入力してください</translation>
    </message>
    <message>
        <source>enter a whole number</source>
        <translation>整数を入力してください</translation>
    </message>
    <message>
        <source>this property cannot be changed here</source>
        <translation>この項目はここでは変えられません</translation>
    </message>
</context>
<context>
    <name>Marquill</name>
    <message>
        <source>%1: enter a whole number</source>
        <translation>%1: 整数を入力してください</translation>
    </message>
    <message>
        <source>%1: the number is too large</source>
        <translation>%1: 数が大きすぎます</translation>
    </message>
    <message>
        <source>%1: enter a number</source>
        <translation>%1: 数値を入力してください</translation>
    </message>
    <message>
        <source>%1: the amount is too large</source>
        <translation>%1: 金額が大きすぎます</translation>
    </message>
    <message>
        <source>%1: at most %2 decimal places</source>
        <translation>%1: 小数点以下は %2 桁までです</translation>
    </message>
    <message>
        <source>%1: at most %2 digits before the decimal point</source>
        <translation>%1: 整数部は %2 桁までです</translation>
    </message>
    <message>
        <source>%1: enter a date such as 2024/04/05 or R6.4.5</source>
        <translation>%1: 日付を 2024/04/05 や R6.4.5 の形で入力してください</translation>
    </message>
    <message>
        <source>%1: there is no day %3 in month %2</source>
        <translation>%1: %2月%3日はありません</translation>
    </message>
    <message>
        <source>%1: enter a postal code such as 123-4567</source>
        <translation>%1: 123-4567 の形で入力してください</translation>
    </message>
    <message>
        <source>%1: at most %2 characters</source>
        <translation>%1: %2 文字までです</translation>
    </message>
    <message>
        <source>%1: choose one</source>
        <translation>%1: 選んでください</translation>
    </message>
    <message>
        <source>%1: a value is required</source>
        <translation>%1: 入力してください</translation>
    </message>
    <message>
        <source>%1: enter %2 or more</source>
        <translation>%1: %2 以上を入力してください</translation>
    </message>
    <message>
        <source>%1: there is no such entry</source>
        <translation>%1: 該当するものがありません</translation>
    </message>
    <message>
        <source>The customer &quot;%1&quot; cannot be deleted: %n slip(s) use it.</source>
        <translation>取引先「%1」は伝票 %n 件で使われているため削除できません。</translation>
    </message>
    <message>
        <source>The product &quot;%1&quot; cannot be deleted: %n slip(s) use it.</source>
        <translation>商品「%1」は伝票 %n 件で使われているため削除できません。</translation>
    </message>
    <message numerus="yes">
        <source>Delete slip %1 (%2) and its %n line(s)?</source>
        <translation>
            <numerusform>伝票番号 %1（%2）と明細 %n 行を削除しますか？</numerusform>
        </translation>
    </message>
    <message>
        <source>Delete the line &quot;%1&quot;, quantity %2?</source>
        <translation>明細「%1」数量 %2 を削除しますか？</translation>
    </message>
    <message>
        <source>Delete the customer &quot;%1&quot;?</source>
        <translation>取引先「%1」を削除しますか？</translation>
    </message>
    <message>
        <source>Delete the product &quot;%1&quot;?</source>
        <translation>商品「%1」を削除しますか？</translation>
    </message>
</context>
<context>
    <name>TDBNavigator</name>
    <message>
        <source>First record</source>
        <translation>先頭のレコード</translation>
    </message>
    <message>
        <source>Prior record</source>
        <translation>前のレコード</translation>
    </message>
    <message>
        <source>Next record</source>
        <translation>次のレコード</translation>
    </message>
    <message>
        <source>Last record</source>
        <translation>最後のレコード</translation>
    </message>
    <message>
        <source>Insert record</source>
        <translation>レコードを挿入</translation>
    </message>
    <message>
        <source>Delete record</source>
        <translation>レコードを削除</translation>
    </message>
    <message>
        <source>Edit record</source>
        <translation>レコードを編集</translation>
    </message>
    <message>
        <source>Post edit</source>
        <translation>編集を確定</translation>
    </message>
    <message>
        <source>Cancel edit</source>
        <translation>編集を取り消す</translation>
    </message>
    <message>
        <source>Refresh data</source>
        <translation>データを再読み込み</translation>
    </message>
    <message>
        <source>Delete record?</source>
        <translation>このレコードを削除しますか？</translation>
    </message>
</context>
</TS>
