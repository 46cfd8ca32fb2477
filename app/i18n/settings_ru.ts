<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>SettingsPage</name>
    <message>
        <source>Read</source>
        <translation>Прочитать</translation>
    </message>
    <message>
        <source>Write</source>
        <translation>Записать</translation>
    </message>
    <message>
        <source>Length</source>
        <translation>Длина</translation>
    </message>
    <message>
        <source>Threshold, °C</source>
        <translation>Порог, °C</translation>
    </message>
    <message>
        <source>Length [1, 100]</source>
        <translation>Длина [1, 100]</translation>
    </message>
    <message>
        <source>Threshold, °C [0, 100]</source>
        <translation>Порог, °C [0, 100]</translation>
    </message>
    <message>
        <source>Se&amp;ttings</source>
        <translation>Нас&amp;тройки</translation>
    </message>
    <message>
        <source>&amp;Sample rate, sec</source>
        <translation>Период &amp;измерений, с</translation>
    </message>
    <message>
        <source>L&amp;ogging step</source>
        <translation>&amp;Шаг журнала</translation>
    </message>
    <message>
        <source>Shutdown, &amp;min</source>
        <translation>&amp;Отключение, мин</translation>
    </message>
    <message>
        <source>Temperature &amp;unit</source>
        <translation>&amp;Единица температуры</translation>
    </message>
    <message>
        <source>&amp;Resolution</source>
        <translation>&amp;Разрешение</translation>
    </message>
    <message>
        <source>Script &amp;autostart</source>
        <translation>&amp;Автозапуск скрипта</translation>
    </message>
    <message>
        <source>F&amp;ilter</source>
        <translation>Фи&amp;льтр</translation>
    </message>
    <message>
        <source>Fi&amp;lter settings</source>
        <translation>&amp;Настройки фильтра</translation>
    </message>
    <message>
        <source>Channel &amp;1</source>
        <translation>Канал &amp;1</translation>
    </message>
    <message>
        <source>Channel 1, length</source>
        <translation>Канал 1, длина</translation>
    </message>
    <message>
        <source>Channel 1, threshold, °C</source>
        <translation>Канал 1, порог, °C</translation>
    </message>
    <message>
        <source>Channel &amp;2</source>
        <translation>Канал &amp;2</translation>
    </message>
    <message>
        <source>Channel 2, length</source>
        <translation>Канал 2, длина</translation>
    </message>
    <message>
        <source>Channel 2, threshold, °C</source>
        <translation>Канал 2, порог, °C</translation>
    </message>
</context>
</TS>
