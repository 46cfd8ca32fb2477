<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>ScriptPage</name>
    <message>
        <source>Info</source>
        <translation>Информация</translation>
    </message>
    <message>
        <source>Script size, B</source>
        <translation>Размер скрипта, Б</translation>
    </message>
    <message>
        <source>Executing</source>
        <translation>Выполняется</translation>
    </message>
    <message>
        <source>Error code</source>
        <translation>Код ошибки</translation>
    </message>
    <message>
        <source>Update information</source>
        <translation>Обновить информацию</translation>
    </message>
    <message>
        <source>Force script execution</source>
        <translation>Запустить выполнение скрипта</translation>
    </message>
    <message>
        <source>Force stop script execution</source>
        <translation>Остановить выполнение скрипта</translation>
    </message>
    <message>
        <source>Read script code from the device</source>
        <translation>Прочитать код скрипта из прибора</translation>
    </message>
    <message>
        <source>Write script code to the device</source>
        <translation>Записать код скрипта в прибор</translation>
    </message>
    <message>
        <source>Compare script in inner buffer and in the device</source>
        <translation>Сравнить скрипт во внутреннем буфере и в приборе</translation>
    </message>
    <message>
        <source>Remove script from the device</source>
        <translation>Удалить скрипт из прибора</translation>
    </message>
    <message>
        <source>Command to send to the script</source>
        <translation>Команда для передачи скрипту</translation>
    </message>
    <message>
        <source>Send the command to the script</source>
        <translation>Отправить команду скрипту</translation>
    </message>
    <message>
        <source>The script response to the command</source>
        <translation>Ответ скрипта на команду</translation>
    </message>
    <message>
        <source>Inner buffer</source>
        <translation>Внутренний буфер</translation>
    </message>
    <message>
        <source>Script code</source>
        <translation>Код скрипта</translation>
    </message>
    <message>
        <source>Open file with script code</source>
        <translation>Открыть файл с кодом скрипта</translation>
    </message>
    <message>
        <source>Save file with script code</source>
        <translation>Сохранить файл с кодом скрипта</translation>
    </message>
    <message>
        <source>Clear inner buffer</source>
        <translation>Очистить внутренний буфер</translation>
    </message>
    <message>
        <source>Open script file</source>
        <translation>Открыть файл скрипта</translation>
    </message>
    <message>
        <source>Script files (*.amx);;All files (*)</source>
        <translation>Файлы скриптов (*.amx);;Все файлы (*)</translation>
    </message>
    <message>
        <source>Save script to file</source>
        <translation>Сохранить скрипт в файл</translation>
    </message>
    <message>
        <source>&amp;Refresh</source>
        <translation>О&amp;бновить</translation>
    </message>
    <message>
        <source>S&amp;tart</source>
        <translation>Пус&amp;к</translation>
    </message>
    <message>
        <source>St&amp;op</source>
        <translation>С&amp;топ</translation>
    </message>
    <message>
        <source>Re&amp;ad</source>
        <translation>Ч&amp;итать</translation>
    </message>
    <message>
        <source>&amp;Write</source>
        <translation>&amp;Записать</translation>
    </message>
    <message>
        <source>Co&amp;mpare</source>
        <translation>Ср&amp;авнить</translation>
    </message>
    <message>
        <source>De&amp;lete</source>
        <translation>У&amp;далить</translation>
    </message>
    <message>
        <source>Scr&amp;ipt commands</source>
        <translation>Ко&amp;манды скрипта</translation>
    </message>
    <message>
        <source>Se&amp;nd</source>
        <translation>Отп&amp;равить</translation>
    </message>
    <message>
        <source>O&amp;pen</source>
        <translation>&amp;Открыть</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>Со&amp;хранить</translation>
    </message>
    <message>
        <source>The inner buffer is empty: the script in the device will be erased.
Proceed?</source>
        <translation>Внутренний буфер пуст: скрипт в приборе будет удалён.
Продолжить?</translation>
    </message>
    <message>
        <source>&amp;Clear</source>
        <translation>О&amp;чистить</translation>
    </message>
</context>
</TS>
