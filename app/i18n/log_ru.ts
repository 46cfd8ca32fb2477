<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>LogPage</name>
    <message>
        <source>sec</source>
        <translation>с</translation>
    </message>
    <message>
        <source>&amp;Read</source>
        <translation>&amp;Читать</translation>
    </message>
    <message>
        <source>&amp;See on chart</source>
        <translation>Показать &amp;на графике</translation>
    </message>
    <message>
        <source>&amp;time step</source>
        <translation>&amp;шаг по времени</translation>
    </message>
    <message>
        <source>&amp;Clear</source>
        <translation>&amp;Очистить</translation>
    </message>
    <message>
        <source>Device log</source>
        <translation>Журнал прибора</translation>
    </message>
</context>
</TS>
