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
    <message>
        <source>Name</source>
        <translation>名前</translation>
    </message>
    <message>
        <source>%1: lies outside the page (%2, %3, %4 x %5 on a page of %6 x %7)</source>
        <translation>%1: ページの外にあります (%2, %3, %4 x %5、ページは %6 x %7)</translation>
    </message>
    <message>
        <source>%1 and %2 overlap: their texts print over each other</source>
        <translation>%1 と %2 が重なっています: 文字が重なって印刷されます</translation>
    </message>
    <message>
        <source>the layout holds no report page</source>
        <translation>レイアウトに帳票ページがありません</translation>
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
<context>
    <name>DesignerNames</name>
    <message>
        <source>Align</source>
        <translation>配置</translation>
    </message>
    <message>
        <source>AlignJustified</source>
        <translation>均等割付</translation>
    </message>
    <message>
        <source>Alignment</source>
        <translation>文字揃え</translation>
    </message>
    <message>
        <source>Author</source>
        <translation>作成者</translation>
    </message>
    <message>
        <source>Caption</source>
        <translation>表示文字列</translation>
    </message>
    <message>
        <source>CharSpace</source>
        <translation>文字間隔</translation>
    </message>
    <message>
        <source>ColCount</source>
        <translation>列数</translation>
    </message>
    <message>
        <source>CompressionMethod</source>
        <translation>圧縮方式</translation>
    </message>
    <message>
        <source>CreationDate</source>
        <translation>作成日時</translation>
    </message>
    <message>
        <source>Creator</source>
        <translation>作成アプリケーション</translation>
    </message>
    <message>
        <source>FileName</source>
        <translation>ファイル名</translation>
    </message>
    <message>
        <source>FillColor</source>
        <translation>塗りつぶし色</translation>
    </message>
    <message>
        <source>FitHeight</source>
        <translation>高さに合わせる</translation>
    </message>
    <message>
        <source>FontBold</source>
        <translation>太字</translation>
    </message>
    <message>
        <source>FontColor</source>
        <translation>文字色</translation>
    </message>
    <message>
        <source>FontItalic</source>
        <translation>斜体</translation>
    </message>
    <message>
        <source>FontName</source>
        <translation>フォント</translation>
    </message>
    <message>
        <source>FontSize</source>
        <translation>文字サイズ</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>書式</translation>
    </message>
    <message>
        <source>GroupBy</source>
        <translation>グループ化</translation>
    </message>
    <message>
        <source>Height</source>
        <translation>高さ</translation>
    </message>
    <message>
        <source>Key</source>
        <translation>キー</translation>
    </message>
    <message>
        <source>Keywords</source>
        <translation>キーワード</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>左位置</translation>
    </message>
    <message>
        <source>LineColor</source>
        <translation>線の色</translation>
    </message>
    <message>
        <source>LineDirection</source>
        <translation>線の向き</translation>
    </message>
    <message>
        <source>LineSpacing</source>
        <translation>行間</translation>
    </message>
    <message>
        <source>LineStyle</source>
        <translation>線の種類</translation>
    </message>
    <message>
        <source>LineWidth</source>
        <translation>線の太さ</translation>
    </message>
    <message>
        <source>MarginBottom</source>
        <translation>下余白</translation>
    </message>
    <message>
        <source>MarginLeft</source>
        <translation>左余白</translation>
    </message>
    <message>
        <source>MarginRight</source>
        <translation>右余白</translation>
    </message>
    <message>
        <source>MarginTop</source>
        <translation>上余白</translation>
    </message>
    <message>
        <source>ModDate</source>
        <translation>更新日時</translation>
    </message>
    <message>
        <source>NonFullScreenPageMode</source>
        <translation>全画面解除時の表示</translation>
    </message>
    <message>
        <source>PageLayout</source>
        <translation>ページレイアウト</translation>
    </message>
    <message>
        <source>PageMode</source>
        <translation>ページ表示</translation>
    </message>
    <message>
        <source>PdfFont</source>
        <translation>PDFフォント</translation>
    </message>
    <message>
        <source>Prefix</source>
        <translation>前置文字列</translation>
    </message>
    <message>
        <source>PrintDirection</source>
        <translation>印刷方向</translation>
    </message>
    <message>
        <source>Printable</source>
        <translation>印刷する</translation>
    </message>
    <message>
        <source>PrintedByForm</source>
        <translation>用紙に印刷済み</translation>
    </message>
    <message>
        <source>Proportional</source>
        <translation>縦横比を保つ</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>リセット</translation>
    </message>
    <message>
        <source>RowCount</source>
        <translation>行数</translation>
    </message>
    <message>
        <source>Scope</source>
        <translation>範囲</translation>
    </message>
    <message>
        <source>ShrinkToFit</source>
        <translation>縮小して収める</translation>
    </message>
    <message>
        <source>Source</source>
        <translation>データ元</translation>
    </message>
    <message>
        <source>Subject</source>
        <translation>サブタイトル</translation>
    </message>
    <message>
        <source>Suffix</source>
        <translation>後置文字列</translation>
    </message>
    <message>
        <source>TextFit</source>
        <translation>文字の収め方</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>タイトル</translation>
    </message>
    <message>
        <source>Top</source>
        <translation>上位置</translation>
    </message>
    <message>
        <source>Url</source>
        <translation>URL</translation>
    </message>
    <message>
        <source>UseOutlines</source>
        <translation>しおりを使う</translation>
    </message>
    <message>
        <source>ViewerPreference</source>
        <translation>表示設定</translation>
    </message>
    <message>
        <source>Width</source>
        <translation>幅</translation>
    </message>
    <message>
        <source>Visible</source>
        <translation>表示する</translation>
    </message>
    <message>
        <source>Tag</source>
        <translation>タグ</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>名前</translation>
    </message>
    <message>
        <source>plSinglePage</source>
        <translation>単一ページ</translation>
    </message>
    <message>
        <source>plOneColumn</source>
        <translation>連続</translation>
    </message>
    <message>
        <source>plTwoColumnLeft</source>
        <translation>見開き (左綴じ)</translation>
    </message>
    <message>
        <source>plTwoColumnRight</source>
        <translation>見開き (右綴じ)</translation>
    </message>
    <message>
        <source>pmUseNone</source>
        <translation>指定なし</translation>
    </message>
    <message>
        <source>pmUseOutlines</source>
        <translation>しおりを表示</translation>
    </message>
    <message>
        <source>pmUseThumbs</source>
        <translation>サムネイルを表示</translation>
    </message>
    <message>
        <source>pmFullScreen</source>
        <translation>全画面</translation>
    </message>
    <message>
        <source>vpHideToolbar</source>
        <translation>ツールバーを隠す</translation>
    </message>
    <message>
        <source>vpHideMenubar</source>
        <translation>メニューバーを隠す</translation>
    </message>
    <message>
        <source>vpHideWindowUI</source>
        <translation>ウィンドウ部品を隠す</translation>
    </message>
    <message>
        <source>vpFitWindow</source>
        <translation>ウィンドウに合わせる</translation>
    </message>
    <message>
        <source>vpCenterWindow</source>
        <translation>ウィンドウを中央に</translation>
    </message>
    <message>
        <source>cmNone</source>
        <translation>圧縮なし</translation>
    </message>
    <message>
        <source>cmFlateDecode</source>
        <translation>Flate 圧縮</translation>
    </message>
    <message>
        <source>pdHorz</source>
        <translation>横方向</translation>
    </message>
    <message>
        <source>pdVert</source>
        <translation>縦方向</translation>
    </message>
    <message>
        <source>fnFixedWidth</source>
        <translation>等幅</translation>
    </message>
    <message>
        <source>fnArial</source>
        <translation>Arial</translation>
    </message>
    <message>
        <source>fnTimesRoman</source>
        <translation>Times Roman</translation>
    </message>
    <message>
        <source>fnGothic</source>
        <translation>ゴシック</translation>
    </message>
    <message>
        <source>fnMincyo</source>
        <translation>明朝</translation>
    </message>
    <message>
        <source>fnPGothic</source>
        <translation>P ゴシック</translation>
    </message>
    <message>
        <source>fnPMincyo</source>
        <translation>P 明朝</translation>
    </message>
    <message>
        <source>prLeftTopToRightBottom</source>
        <translation>左上から右下</translation>
    </message>
    <message>
        <source>prLeftBottomToRightTop</source>
        <translation>左下から右上</translation>
    </message>
    <message>
        <source>psSolid</source>
        <translation>実線</translation>
    </message>
    <message>
        <source>psDash</source>
        <translation>破線</translation>
    </message>
    <message>
        <source>psDot</source>
        <translation>点線</translation>
    </message>
    <message>
        <source>psDashDot</source>
        <translation>一点鎖線</translation>
    </message>
    <message>
        <source>psDashDotDot</source>
        <translation>二点鎖線</translation>
    </message>
    <message>
        <source>psClear</source>
        <translation>線なし</translation>
    </message>
    <message>
        <source>psInsideFrame</source>
        <translation>内側実線</translation>
    </message>
    <message>
        <source>psUserStyle</source>
        <translation>ユーザー定義</translation>
    </message>
    <message>
        <source>psAlternate</source>
        <translation>交互</translation>
    </message>
    <message>
        <source>bsSolid</source>
        <translation>塗りつぶし</translation>
    </message>
    <message>
        <source>bsClear</source>
        <translation>塗りなし</translation>
    </message>
    <message>
        <source>taLeftJustify</source>
        <translation>左揃え</translation>
    </message>
    <message>
        <source>taRightJustify</source>
        <translation>右揃え</translation>
    </message>
    <message>
        <source>taCenter</source>
        <translation>中央揃え</translation>
    </message>
    <message>
        <source>alNone</source>
        <translation>なし</translation>
    </message>
    <message>
        <source>alTop</source>
        <translation>上</translation>
    </message>
    <message>
        <source>alBottom</source>
        <translation>下</translation>
    </message>
    <message>
        <source>alLeft</source>
        <translation>左</translation>
    </message>
    <message>
        <source>alRight</source>
        <translation>右</translation>
    </message>
    <message>
        <source>alClient</source>
        <translation>全体</translation>
    </message>
    <message>
        <source>tfNone</source>
        <translation>そのまま</translation>
    </message>
    <message>
        <source>tfShrink</source>
        <translation>縮小</translation>
    </message>
    <message>
        <source>tfWrap</source>
        <translation>折り返し</translation>
    </message>
    <message>
        <source>psDocument</source>
        <translation>文書全体</translation>
    </message>
    <message>
        <source>psGroup</source>
        <translation>グループ</translation>
    </message>
    <message>
        <source>srDocument</source>
        <translation>文書全体で</translation>
    </message>
    <message>
        <source>srGroup</source>
        <translation>グループごと</translation>
    </message>
    <message>
        <source>clBlack</source>
        <translation>黒</translation>
    </message>
    <message>
        <source>clMaroon</source>
        <translation>栗色</translation>
    </message>
    <message>
        <source>clGreen</source>
        <translation>緑</translation>
    </message>
    <message>
        <source>clOlive</source>
        <translation>オリーブ</translation>
    </message>
    <message>
        <source>clNavy</source>
        <translation>紺</translation>
    </message>
    <message>
        <source>clPurple</source>
        <translation>紫</translation>
    </message>
    <message>
        <source>clTeal</source>
        <translation>青緑</translation>
    </message>
    <message>
        <source>clGray</source>
        <translation>灰色</translation>
    </message>
    <message>
        <source>clSilver</source>
        <translation>銀色</translation>
    </message>
    <message>
        <source>clRed</source>
        <translation>赤</translation>
    </message>
    <message>
        <source>clLime</source>
        <translation>黄緑</translation>
    </message>
    <message>
        <source>clYellow</source>
        <translation>黄</translation>
    </message>
    <message>
        <source>clBlue</source>
        <translation>青</translation>
    </message>
    <message>
        <source>clFuchsia</source>
        <translation>赤紫</translation>
    </message>
    <message>
        <source>clAqua</source>
        <translation>水色</translation>
    </message>
    <message>
        <source>clWhite</source>
        <translation>白</translation>
    </message>
    <message>
        <source>clNone</source>
        <translation>なし (透明)</translation>
    </message>
    <message>
        <source>clDefault</source>
        <translation>既定</translation>
    </message>
    <message>
        <source>clScrollBar</source>
        <translation>スクロールバー色</translation>
    </message>
    <message>
        <source>clBackground</source>
        <translation>デスクトップ色</translation>
    </message>
    <message>
        <source>clWindow</source>
        <translation>ウィンドウ背景色</translation>
    </message>
    <message>
        <source>clWindowFrame</source>
        <translation>ウィンドウ枠色</translation>
    </message>
    <message>
        <source>clWindowText</source>
        <translation>ウィンドウ文字色</translation>
    </message>
    <message>
        <source>clHighlight</source>
        <translation>選択背景色</translation>
    </message>
    <message>
        <source>clHighlightText</source>
        <translation>選択文字色</translation>
    </message>
    <message>
        <source>clBtnFace</source>
        <translation>ボタン表面色</translation>
    </message>
    <message>
        <source>clBtnShadow</source>
        <translation>ボタン影色</translation>
    </message>
    <message>
        <source>clGrayText</source>
        <translation>無効文字色</translation>
    </message>
    <message>
        <source>clBtnText</source>
        <translation>ボタン文字色</translation>
    </message>
    <message>
        <source>clBtnHighlight</source>
        <translation>ボタン明部色</translation>
    </message>
    <message>
        <source>TPRPage</source>
        <translation>ページ</translation>
    </message>
    <message>
        <source>TPRLayoutPanel</source>
        <translation>パネル</translation>
    </message>
    <message>
        <source>TPRPanel</source>
        <translation>パネル (基本)</translation>
    </message>
    <message>
        <source>TPRGridPanel</source>
        <translation>グリッドパネル</translation>
    </message>
    <message>
        <source>TPRLabel</source>
        <translation>ラベル</translation>
    </message>
    <message>
        <source>TPRRect</source>
        <translation>四角形</translation>
    </message>
    <message>
        <source>TPRLine</source>
        <translation>線</translation>
    </message>
    <message>
        <source>TPRImage</source>
        <translation>画像</translation>
    </message>
    <message>
        <source>TPRWrapLabel</source>
        <translation>折り返しラベル</translation>
    </message>
    <message>
        <source>TPRPageNumber</source>
        <translation>ページ番号</translation>
    </message>
    <message>
        <source>TPRSummary</source>
        <translation>集計</translation>
    </message>
    <message>
        <source>TPReport</source>
        <translation>帳票</translation>
    </message>
</context>
</TS>
