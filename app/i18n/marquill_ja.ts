<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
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
