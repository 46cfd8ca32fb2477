<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>SettingsPage</name>
    <message>
        <source>Settings</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Sample rate, sec</source>
        <translation>Период измерений, с</translation>
    </message>
    <message>
        <source>Logging step</source>
        <translation>Шаг журнала</translation>
    </message>
    <message>
        <source>Shutdown, min</source>
        <translation>Отключение, мин</translation>
    </message>
    <message>
        <source>Temperature unit</source>
        <translation>Единица температуры</translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation>Разрешение</translation>
    </message>
    <message>
        <source>Script autostart</source>
        <translation>Автозапуск скрипта</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Фильтр</translation>
    </message>
    <message>
        <source>Read</source>
        <translation>Прочитать</translation>
    </message>
    <message>
        <source>Write</source>
        <translation>Записать</translation>
    </message>
    <message>
        <source>Filter settings</source>
        <translation>Настройки фильтра</translation>
    </message>
    <message>
        <source>Channel 1</source>
        <translation>Канал 1</translation>
    </message>
    <message>
        <source>Channel 2</source>
        <translation>Канал 2</translation>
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
</context>
</TS>
