<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>ScriptPage</name>
    <message>
        <source>Info</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Script size, B</source>
        <translation>Skriptgröße, B</translation>
    </message>
    <message>
        <source>Executing</source>
        <translation>Wird ausgeführt</translation>
    </message>
    <message>
        <source>Error code</source>
        <translation>Fehlercode</translation>
    </message>
    <message>
        <source>&amp;Refresh</source>
        <translation>A&amp;ktualisieren</translation>
    </message>
    <message>
        <source>Update information</source>
        <translation>Die Information aktualisieren</translation>
    </message>
    <message>
        <source>S&amp;tart</source>
        <translation>S&amp;tarten</translation>
    </message>
    <message>
        <source>Force script execution</source>
        <translation>Die Skriptausführung starten</translation>
    </message>
    <message>
        <source>St&amp;op</source>
        <translation>A&amp;nhalten</translation>
    </message>
    <message>
        <source>Force stop script execution</source>
        <translation>Die Skriptausführung anhalten</translation>
    </message>
    <message>
        <source>Re&amp;ad</source>
        <translation>&amp;Lesen</translation>
    </message>
    <message>
        <source>Read script code from the device</source>
        <translation>Den Skriptcode aus dem Gerät lesen</translation>
    </message>
    <message>
        <source>&amp;Write</source>
        <translation>S&amp;chreiben</translation>
    </message>
    <message>
        <source>Write script code to the device</source>
        <translation>Den Skriptcode in das Gerät schreiben</translation>
    </message>
    <message>
        <source>Co&amp;mpare</source>
        <translation>&amp;Vergleichen</translation>
    </message>
    <message>
        <source>Compare script in inner buffer and in the device</source>
        <translation>Das Skript im internen Puffer mit dem im Gerät vergleichen</translation>
    </message>
    <message>
        <source>De&amp;lete</source>
        <translation>L&amp;öschen</translation>
    </message>
    <message>
        <source>Remove script from the device</source>
        <translation>Das Skript aus dem Gerät löschen</translation>
    </message>
    <message>
        <source>Scr&amp;ipt commands</source>
        <translation>Sk&amp;riptbefehle</translation>
    </message>
    <message>
        <source>Command to send to the script</source>
        <translation>Befehl an das Skript</translation>
    </message>
    <message>
        <source>Se&amp;nd</source>
        <translation>&amp;Senden</translation>
    </message>
    <message>
        <source>Send the command to the script</source>
        <translation>Den Befehl an das Skript senden</translation>
    </message>
    <message>
        <source>The script response to the command</source>
        <translation>Die Antwort des Skripts auf den Befehl</translation>
    </message>
    <message>
        <source>Inner buffer</source>
        <translation>Interner Puffer</translation>
    </message>
    <message>
        <source>Script code</source>
        <translation>Skriptcode</translation>
    </message>
    <message>
        <source>O&amp;pen</source>
        <translation>Ö&amp;ffnen</translation>
    </message>
    <message>
        <source>Open file with script code</source>
        <translation>Datei mit Skriptcode öffnen</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>S&amp;peichern</translation>
    </message>
    <message>
        <source>Save file with script code</source>
        <translation>Datei mit Skriptcode speichern</translation>
    </message>
    <message>
        <source>&amp;Clear</source>
        <translation>L&amp;eeren</translation>
    </message>
    <message>
        <source>Clear inner buffer</source>
        <translation>Den internen Puffer leeren</translation>
    </message>
    <message>
        <source>Open script file</source>
        <translation>Skriptdatei öffnen</translation>
    </message>
    <message>
        <source>Script files (*.amx);;All files (*)</source>
        <translation>Skriptdateien (*.amx);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Save script to file</source>
        <translation>Skript in Datei speichern</translation>
    </message>
    <message>
        <source>The inner buffer is empty: the script in the device will be erased.
Proceed?</source>
        <translation>Der interne Puffer ist leer: das Skript im Gerät wird gelöscht.
Fortfahren?</translation>
    </message>
</context>
</TS>
