; The Windows installer of the ticket counter, made by scripts/windows with NSIS:
;   makensis -DVERSION=<version> -DSTAGE=<folder of the installed tree> -DOUTFILE=<setup.exe> installer.nsi
; STAGE holds the programs with their DLLs and Qt's plugins, the example settings and the README;
; scripts/windows writes stage-files.nsh and stage-uninstall.nsh beside this script from it.
;
; The counter is installed for the signed-in user (no administrator needed) under
; %LOCALAPPDATA%\Programs\Ticket Counter. Its shortcut starts it in %LOCALAPPDATA%\TicketCounter,
; below which it keeps databases\. The uninstaller removes the files it installed and nothing
; else: the database, the backups in Documents\DatabaseBackups and the exports stay.

; A 64-bit installer for 64-bit programs (it runs where they run, Wine's wine64 included).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!ifndef VERSION
  !error "VERSION is not defined"
!endif
!ifndef STAGE
  !error "STAGE is not defined"
!endif
!ifndef OUTFILE
  !define OUTFILE "ticket-counter-${VERSION}-setup.exe"
!endif

!define PRODUCT "Ticket Counter"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TicketCounter"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "Software\TicketCounter" "InstallDir"
ShowInstDetails show
ShowUninstDetails show

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Ticket Counter" main
  SectionIn RO
  SetOutPath "$INSTDIR"
  !include "stage-files.nsh"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The counter's working folder (databases\ is made below it) and its settings folder.
  CreateDirectory "$LOCALAPPDATA\TicketCounter"
  CreateDirectory "$APPDATA\TicketCounter\ticket-counter"

  ; The shortcut's "Start in" is the folder current at CreateShortcut.
  SetOutPath "$LOCALAPPDATA\TicketCounter"
  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\ticket-counter.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\Ticket Gate.lnk" "$INSTDIR\ticket-gate.exe"
  SetOutPath "$INSTDIR"

  WriteRegStr HKCU "Software\TicketCounter" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  ; Only what was installed: the operators' data lives outside the install folder and stays.
  !include "stage-uninstall.nsh"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\Ticket Gate.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegValue HKCU "Software\TicketCounter" "InstallDir"
  DeleteRegKey /ifempty HKCU "Software\TicketCounter"
SectionEnd
