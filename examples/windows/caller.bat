@echo off
rem A caller of Brimquell.exe in a batch file, as the README's callers' guide
rem tells it: delete the answer file beside the program, start it and wait
rem for it, then the file's presence is the answer.
rem   caller.bat CHALLENGE [CAPTION]   (quote each text: "7+5=" "Type the sum:")
rem BRIMQUELL names the program (default: Brimquell.exe in the folder above
rem this file, as the release archive lays it out). Prints "answer: ..." and
rem exits 0, or prints "no answer" and exits 1.
setlocal DisableDelayedExpansion
if "%~1"=="" (>&2 echo usage: caller.bat CHALLENGE [CAPTION]& exit /b 2)
if not defined BRIMQUELL set "BRIMQUELL=%~dp0..\Brimquell.exe"
for %%P in ("%BRIMQUELL%") do set "ANSWER_FILE=%%~dpPRESULT.txt"

rem An earlier answer would pass for this one: it must go first.
if exist "%ANSWER_FILE%" del "%ANSWER_FILE%"
if exist "%ANSWER_FILE%" (>&2 echo cannot delete %ANSWER_FILE%& exit /b 2)

rem start /wait: otherwise nothing waits for a GUI program. The texts go on
rem as they were given, quotes included (the program drops the quotes).
start "" /wait "%BRIMQUELL%" %1 %2

if not exist "%ANSWER_FILE%" (echo no answer& exit /b 1)
rem set /p reads the first line without its CR LF (at most 1021 bytes); an
rem empty answer leaves ANSWER empty.
set "ANSWER="
set /p ANSWER=<"%ANSWER_FILE%"
setlocal EnableDelayedExpansion
echo answer: !ANSWER!
exit /b 0
