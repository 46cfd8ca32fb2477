<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>AlarmWatch</name>
    <message>
        <source>%1 below %2 (%3)</source>
        <translation>%1 ниже %2 (%3)</translation>
    </message>
    <message>
        <source>%1 back inside its band (%2)</source>
        <translation>%1 снова в допуске (%2)</translation>
    </message>
    <message>
        <source>%1 above %2 (%3)</source>
        <translation>%1 выше %2 (%3)</translation>
    </message>
    <message>
        <source>%1 drifts %2 per minute (limit %3)</source>
        <translation>%1 дрейфует на %2 в минуту (предел %3)</translation>
    </message>
    <message>
        <source>%1 drifts less than %2 per minute again</source>
        <translation>дрейф %1 снова меньше %2 в минуту</translation>
    </message>
    <message>
        <source>%1 without a value for %2 s</source>
        <translation>%1 без значения уже %2 с</translation>
    </message>
    <message>
        <source>%1 has values again</source>
        <translation>у %1 снова есть значения</translation>
    </message>
    <message>
        <source>thermometer lost</source>
        <translation>термометр потерян</translation>
    </message>
    <message>
        <source>thermometer back</source>
        <translation>термометр снова подключён</translation>
    </message>
    <message>
        <source>recording stopped: %1</source>
        <translation>запись остановлена: %1</translation>
    </message>
    <message>
        <source>the recording&apos;s file failed: %1</source>
        <translation>сбой файла записи: %1</translation>
    </message>
    <message>
        <source>%1 low</source>
        <translation>%1 низко</translation>
    </message>
    <message>
        <source>%1 high</source>
        <translation>%1 высоко</translation>
    </message>
    <message>
        <source>%1 drift</source>
        <translation>%1 дрейф</translation>
    </message>
    <message>
        <source>%1 no value</source>
        <translation>%1 нет значения</translation>
    </message>
    <message>
        <source>lost</source>
        <translation>потерян</translation>
    </message>
    <message>
        <source>stopped</source>
        <translation>остановлено</translation>
    </message>
    <message>
        <source>file failed</source>
        <translation>сбой файла</translation>
    </message>
</context>
</TS>
