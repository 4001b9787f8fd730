<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja_JP">
<context>
    <name>vspl::frmHelp</name>
    <message>
        <source>Help.txtが見つかりません。</source>
        <translation>Help.txt was not found.</translation>
    </message>
</context>
<context>
    <name>vspl::frmMain</name>
    <message>
        <source>VBMP3.DLLの初期化に失敗しました。</source>
        <translation>VBMP3.DLL could not be initialised.</translation>
    </message>
    <message>
        <source>現在インストールされているVBMP3.DLLはこのソフト」が開発された環境で使用
されていたもの（バージョン1.50）よりも古いものです。
バージョン1.50よりも古いDLLを使っている場合、MPEGAudioの動作は保証出来ません。。</source>
        <translation>The VBMP3.DLL installed now is older than the one used where this software
was developed (version 1.50).
With a DLL older than version 1.50, MPEG audio is not guaranteed to work.</translation>
    </message>
</context>
<context>
    <name>vspl::frmOption</name>
    <message>
        <source> 最小化時にタスクトレイに格納 </source>
        <translation> Minimise to the tray </translation>
    </message>
</context>
</TS>
