@echo off
rem A caller of Brimquell.exe in a batch file, as the README's callers' guide
rem tells it: a private folder of the caller's own for the answer, named to
rem the program by BRIMQUELL_RESULT, the program started and waited for,
rem then the file's presence is the answer.
rem   caller.bat CHALLENGE [CAPTION]   (quote each text: "7+5=" "Type the sum:")
rem BRIMQUELL names the program; else Brimquell.exe on PATH; else the one in
rem the folder above this file, as the release archive lays it out.
rem Exit code: 0 and "answer: ..." printed for an answer, 1 and "no answer"
rem for none, 2 with a message on stderr when the hand-off could not be done.
setlocal DisableDelayedExpansion
if "%~1"=="" (>&2 echo usage: caller.bat CHALLENGE [CAPTION]& exit /b 2)
if not defined BRIMQUELL for %%P in (Brimquell.exe) do set "BRIMQUELL=%%~$PATH:P"
if not defined BRIMQUELL set "BRIMQUELL=%~dp0..\Brimquell.exe"
if not exist "%BRIMQUELL%" (>&2 echo caller.bat: %BRIMQUELL% not found& exit /b 2)

rem A new folder in this user's temporary folder for the answer: no earlier
rem answer can be in it, and no other caller's; the program's own folder may
rem be one we cannot write (Program Files).
set "ANSWER_DIR=%TEMP%\caller-%RANDOM%-%RANDOM%"
if exist "%ANSWER_DIR%" (>&2 echo caller.bat: %ANSWER_DIR% is taken& exit /b 2)
mkdir "%ANSWER_DIR%"
if not exist "%ANSWER_DIR%\" (>&2 echo caller.bat: cannot make %ANSWER_DIR%& exit /b 2)
set "BRIMQUELL_RESULT=%ANSWER_DIR%\RESULT.txt"

rem start /wait: otherwise nothing waits for a GUI program. The texts go on
rem as they were given, quotes included (the program drops the quotes).
start "" /wait "%BRIMQUELL%" %1 %2

if not exist "%BRIMQUELL_RESULT%" (rd /s /q "%ANSWER_DIR%"& echo no answer& exit /b 1)
rem set /p reads the first line without its CR LF (at most 1021 bytes); an
rem empty answer leaves ANSWER empty.
set "ANSWER="
set /p ANSWER=<"%BRIMQUELL_RESULT%"
rd /s /q "%ANSWER_DIR%"
setlocal EnableDelayedExpansion
echo answer: !ANSWER!
exit /b 0
