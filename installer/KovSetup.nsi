; The suite's setup program and uninstaller.
;   makensis -INPUTCHARSET UTF8 -DKOV_ARCH=x86_64|i686 -DKOV_STAGE=<staging folder>
;            -DKOV_VERSION=<version> -DKOV_OUTFILE=<setup.exe> KovSetup.nsi
; The staging folder is made by stage.cmake (programs/, data/, files.nsh).
;
; Command line of the setup program (all optional):
;   /S                       silent: no window, the defaults or the switches below
;   /COMPONENTS=<list>       comma-separated: file,mail,web (the monitors), office (Office
;                            plug-in), notes (Notes scanner), idle (idle scanner); all, none.
;                            Default: every component, or what is installed when upgrading.
;   /LANG=Chinese|English    language of the setup program and of the suite (default: the
;                            system's language, else Chinese); a silent upgrade without it
;                            keeps the suite's language
;   /D=<folder>              install folder; must come last
; Command line of the uninstaller (Uninstall.exe in the install folder):
;   /S                       silent
;   /REMOVEDATA              also remove the user's data (configuration, user rules,
;                            quarantine, lists and logs); by default they are kept

!ifndef KOV_ARCH | KOV_STAGE | KOV_VERSION | KOV_OUTFILE
  !error "KovSetup.nsi needs KOV_ARCH, KOV_STAGE, KOV_VERSION and KOV_OUTFILE"
!endif
!if "${KOV_ARCH}" == "x86_64"
  Target amd64-unicode
  !define KOV_PROGRAM_FILES "$PROGRAMFILES64"
!else
  Target x86-unicode
  !define KOV_PROGRAM_FILES "$PROGRAMFILES"
!endif
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh
!include nsDialogs.nsh

!define KOV_PRODUCT_KEY "SOFTWARE\Ostrel\Kov"
!define KOV_ARP_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Ostrel Kov"
!define KOV_START_FOLDER "Ostrel Kov"
!define KOV_SERVICE "VnKovGuard"
; Windows' exit code for "the requested operation requires elevation".
!define KOV_EXIT_NOT_ADMIN 740

Name "$(KovProductName)"
OutFile "${KOV_OUTFILE}"
InstallDir "${KOV_PROGRAM_FILES}\Ostrel\Kov"
InstallDirRegKey HKLM "${KOV_PRODUCT_KEY}" "installpath"
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show
; A file that cannot be written stops the installation with Retry / Cancel;
; it is never skipped, so no half-installed program stays behind unnoticed.
AllowSkipFiles off
BrandingText "Ostrel Kov ${KOV_VERSION}"
VIProductVersion "${KOV_VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "Ostrel Kov"
VIAddVersionKey /LANG=1033 "CompanyName" "Ostrel"
VIAddVersionKey /LANG=1033 "FileDescription" "Ostrel Kov Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${KOV_VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${KOV_VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Ostrel"

Var DataDir        ; the data folder, without a trailing backslash
Var Upgrade        ; 1 when a suite is installed already
Var LanguageChosen ; 1 when the language was chosen (page or /LANG=)
Var RemoveData     ; uninstaller: 1 removes the user's data too
Var RemoveDataBox

!define MUI_ABORTWARNING
!define MUI_LANGDLL_ALLLANGUAGES
!define MUI_LANGDLL_ALWAYSSHOW
!define MUI_LANGDLL_REGISTRY_ROOT HKLM
!define MUI_LANGDLL_REGISTRY_KEY "${KOV_ARP_KEY}"
!define MUI_LANGDLL_REGISTRY_VALUENAME "InstallerLanguage"
!define MUI_COMPONENTSPAGE_SMALLDESC

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
UninstPage custom un.DataPage un.DataPageLeave
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_RESERVEFILE_LANGDLL
!include "texts.nsh"
!include "${KOV_STAGE}\files.nsh"

; Puts one program into the install folder. A program that is running (a
; loaded library, an open panel) cannot be overwritten but can be renamed: it
; is moved aside and removed once it is closed, at the latest on restart, and
; the new file takes its name at once.
!macro KovPlaceProgram NAME
  Delete "$INSTDIR\${NAME}.old"
  ClearErrors
  Delete "$INSTDIR\${NAME}"
  ${If} ${Errors}
    Rename "$INSTDIR\${NAME}" "$INSTDIR\${NAME}.old"
    Delete /REBOOTOK "$INSTDIR\${NAME}.old"
  ${EndIf}
  File "${KOV_STAGE}\programs\${NAME}"
!macroend

; $0: the monitor service's state (SERVICE_STOPPED 1 .. SERVICE_PAUSED 7), 0 when
; it is not installed.
!macro KovServiceStateFunction UN
Function ${UN}KovServiceState
  Push $1
  Push $2
  Push $3
  StrCpy $0 0
  System::Call 'advapi32::OpenSCManager(p 0, p 0, i 1) p .r1'
  ${If} $1 P<> 0
    System::Call 'advapi32::OpenService(p r1, t "${KOV_SERVICE}", i 4) p .r2'
    ${If} $2 P<> 0
      System::Call '*(i 0, i 0, i 0, i 0, i 0, i 0, i 0) p .r3'
      System::Call 'advapi32::QueryServiceStatus(p r2, p r3)'
      System::Call '*$3(i, i .r0)'
      System::Free $3
      ${If} $0 = 0
        StrCpy $0 1
      ${EndIf}
      System::Call 'advapi32::CloseServiceHandle(p r2)'
    ${EndIf}
    System::Call 'advapi32::CloseServiceHandle(p r1)'
  ${EndIf}
  Pop $3
  Pop $2
  Pop $1
FunctionEnd
!macroend
!insertmacro KovServiceStateFunction ""
!insertmacro KovServiceStateFunction "un."

; Runs the suite's module host with the monitor setup operations in $0, as
; the suite's module host drives KovGuard.dll; its output goes to the details.
!macro KovModuleHostFunction UN
Function ${UN}KovModuleHost
  DetailPrint "KovModuleHost.exe $0"
  nsExec::ExecToLog '"$INSTDIR\KovModuleHost.exe" SetProductFile "$INSTDIR\Kovguardd.exe" $0'
  Pop $0
  ${If} $0 != 0
    DetailPrint "$(KovModuleHostFailed) ($0)"
  ${EndIf}
FunctionEnd
!macroend
!insertmacro KovModuleHostFunction ""
!insertmacro KovModuleHostFunction "un."

; Refuses to run without administrator rights, with a message.
!macro KovRequireAdmin
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "admin"
    MessageBox MB_OK|MB_ICONSTOP "$(KovNeedAdmin)" /SD IDOK
    SetErrorLevel ${KOV_EXIT_NOT_ADMIN}
    Quit
  ${EndIf}
!macroend

; Stack in: list, word. Stack out: 1 when the comma-separated list holds the word.
Function KovListHas
  Exch $1 ; word
  Exch
  Exch $0 ; list
  Push $2
  Push $3
  Push $4
  StrCpy $0 ",$0,"
  StrCpy $1 ",$1,"
  StrLen $3 $1
  StrCpy $4 0
  StrCpy $2 0
  ${Do}
    StrCpy $2 $0 $3 $4
    ${If} $2 == ""
      StrCpy $2 0
      ${Break}
    ${EndIf}
    ${If} $2 == $1
      StrCpy $2 1
      ${Break}
    ${EndIf}
    IntOp $4 $4 + 1
  ${Loop}
  StrCpy $0 $2
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

!macro KovSelectFromList LIST WORD SECTION
  Push "${LIST}"
  Push "${WORD}"
  Call KovListHas
  Pop $R9
  ${If} $R9 == 1
    !insertmacro SelectSection ${SECTION}
  ${Else}
    !insertmacro UnselectSection ${SECTION}
  ${EndIf}
!macroend

!macro KovAddIfSelected SECTION WORD
  ${If} ${SectionIsSelected} ${SECTION}
    StrCpy $R8 "$R8,${WORD}"
  ${EndIf}
!macroend

Section "-Core" SecCore
  SectionIn RO
  SetShellVarContext all
  SetOutPath "$INSTDIR"

  ; A running monitor holds its programs: stop it first (the module host of
  ; the installed suite does it as it does at every update).
  Call KovServiceState
  ${If} $0 = 4
  ${AndIf} ${FileExists} "$INSTDIR\KovModuleHost.exe"
    DetailPrint "$(KovStoppingMonitor)"
    StrCpy $0 "ModuleStop"
    Call KovModuleHost
  ${EndIf}

  ; The uninstaller and its Add/Remove Programs entry come first, so that an
  ; installation that stops half-way can still be removed.
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  WriteRegStr HKLM "${KOV_ARP_KEY}" "DisplayName" "$(KovProductName)"
  WriteRegStr HKLM "${KOV_ARP_KEY}" "DisplayVersion" "${KOV_VERSION}"
  WriteRegStr HKLM "${KOV_ARP_KEY}" "Publisher" "Ostrel"
  WriteRegStr HKLM "${KOV_ARP_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${KOV_ARP_KEY}" "DisplayIcon" "$INSTDIR\KovPanel.exe"
  WriteRegStr HKLM "${KOV_ARP_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${KOV_ARP_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${KOV_ARP_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${KOV_ARP_KEY}" "NoRepair" 1
  ; The uninstaller speaks the language of the installation (MUI's own
  ; macro for this wrote nothing here).
  WriteRegStr HKLM "${KOV_ARP_KEY}" "InstallerLanguage" $LANGUAGE

  ; Programs and libraries; then the data shipped with them.
  !insertmacro KovInstallCorePrograms
  File /r "${KOV_STAGE}\data\LANGUAGE"
  File /r "${KOV_STAGE}\data\skin"
  File /r "${KOV_STAGE}\data\Signatures"
  ; The tag of the shipped signatures: the Notes scanner refuses every mail
  ; without it.
  WriteINIStr "$INSTDIR\VLTag.ini" "product" "viruslibtag" "kov"
  File "${KOV_STAGE}\data\KnownApps.xml"
  File "${KOV_STAGE}\data\VnConfig.txt"
  ; Upgrade files and the shipped rule databases lie beside the monitor
  ; program, where KovGuard.dll looks for them.
  File "${KOV_STAGE}\data\UpVnMon.dat"
  File "${KOV_STAGE}\data\UpVnUser.dat"
  File "${KOV_STAGE}\data\VnMon.db1"
  File "${KOV_STAGE}\data\VnUser.db1"
  ; The monitor rules are the product's own: the shipped ones replace them.
  File "/oname=VnMon.db.new" "${KOV_STAGE}\data\VnMon.db1"
  Delete "$INSTDIR\VnMon.db"
  Rename "$INSTDIR\VnMon.db.new" "$INSTDIR\VnMon.db"

  ; The product key the suite's programs read.
  WriteRegStr HKLM "${KOV_PRODUCT_KEY}" "installpath" "$INSTDIR"
  WriteRegStr HKLM "${KOV_PRODUCT_KEY}" "datapath" "$DataDir"

  ; The data folder: every local user reads it and the suite's programs,
  ; which run as the person using them, write it.
  CreateDirectory "$DataDir"
  CreateDirectory "$DataDir\Quarantine"
  Call KovSecureDataFolder

  ; The user's rules and configuration are made only when missing, each
  ; through a temporary name, so that a stopped installation never leaves a
  ; half-written file that a later one would keep.
  ${IfNot} ${FileExists} "$DataDir\VnUser.db"
    SetOutPath "$DataDir"
    Delete "$DataDir\VnUser.db.new"
    File "/oname=VnUser.db.new" "${KOV_STAGE}\data\VnUser.db1"
    Rename "$DataDir\VnUser.db.new" "$DataDir\VnUser.db"
    SetOutPath "$INSTDIR"
  ${EndIf}
  ; A shipped copy of the user rules in the data folder would be copied over
  ; the user's own rules by the monitor's restore step: the copy lives in the
  ; install folder only.
  Delete "$DataDir\VnUser.db1"
  ${IfNot} ${FileExists} "$DataDir\VnConfig.cfg"
    Delete "$DataDir\VnConfig.cfg.new"
    nsExec::ExecToLog '"$INSTDIR\VnCfgTool.exe" import "$INSTDIR\VnConfig.txt" "$DataDir\VnConfig.cfg.new"'
    Pop $0
    ${If} $0 == 0
    ${AndIf} ${FileExists} "$DataDir\VnConfig.cfg.new"
      Rename "$DataDir\VnConfig.cfg.new" "$DataDir\VnConfig.cfg"
      DetailPrint "$(KovConfigMade)"
    ${Else}
      Delete "$DataDir\VnConfig.cfg.new"
      DetailPrint "$(KovConfigFailed) ($0)"
      SetErrors
      MessageBox MB_OK|MB_ICONSTOP "$(KovConfigFailed)" /SD IDOK
      Abort "$(KovConfigFailed)"
    ${EndIf}
  ${EndIf}

  ; The suite's language: chosen on the language page or by /LANG=; an
  ; upgrade without a choice keeps the user's.
  ${If} $LanguageChosen == 1
  ${OrIfNot} ${FileExists} "$DataDir\Language.ini"
    ${If} $LANGUAGE = ${LANG_ENGLISH}
      WriteINIStr "$DataDir\Language.ini" "Language" "Current" "English"
    ${Else}
      WriteINIStr "$DataDir\Language.ini" "Language" "Current" "Chinese"
    ${EndIf}
  ${EndIf}

  ; Start menu.
  CreateDirectory "$SMPROGRAMS\${KOV_START_FOLDER}"
  CreateShortCut "$SMPROGRAMS\${KOV_START_FOLDER}\$(KovLinkSettings).lnk" "$INSTDIR\KovPanel.exe"
  CreateShortCut "$SMPROGRAMS\${KOV_START_FOLDER}\$(KovLinkTrusted).lnk" "$INSTDIR\KovTrustCfg.exe"
  CreateShortCut "$SMPROGRAMS\${KOV_START_FOLDER}\$(KovLinkQuarantine).lnk" "$INSTDIR\KOVSTORE.exe" "/SETUP"
  CreateShortCut "$SMPROGRAMS\${KOV_START_FOLDER}\$(KovLinkDebugView).lnk" "$INSTDIR\KovDebugView.exe"
  CreateShortCut "$SMPROGRAMS\${KOV_START_FOLDER}\$(KovLinkUninstall).lnk" "$INSTDIR\Uninstall.exe"
SectionEnd

SectionGroup /e "$(KovGroupMonitors)" SecMonitors
  Section "$(KovSecFile)" SecFile
  SectionEnd
  Section "$(KovSecMail)" SecMail
  SectionEnd
  Section "$(KovSecWeb)" SecWeb
  SectionEnd
SectionGroupEnd

Section "$(KovSecOffice)" SecOffice
  SetOutPath "$INSTDIR"
  !insertmacro KovPlaceProgram "VnDocGuard.dll"
  ; regsvr32 loads the plug-in from its own folder, beside the libraries it needs.
  ExecWait '"$SYSDIR\regsvr32.exe" /s "$INSTDIR\VnDocGuard.dll"' $0
  ${If} $0 != 0
    DetailPrint "$(KovOfficeFailed) ($0)"
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(KovOfficeFailed)" /SD IDOK
  ${Else}
    DetailPrint "$(KovOfficeRegistered)"
  ${EndIf}
SectionEnd

Section "$(KovSecNotes)" SecNotes
  SetOutPath "$INSTDIR"
  !insertmacro KovPlaceProgram "NoteSift.dll"
SectionEnd

Section "$(KovSecIdle)" SecIdle
  SetOutPath "$INSTDIR"
  !insertmacro KovPlaceProgram "KovIdle.exe"
SectionEnd

Section "-Finish" SecFinish
  SetShellVarContext all
  SetOutPath "$INSTDIR"

  ; Components not chosen (any more): their programs go.
  ${IfNot} ${SectionIsSelected} ${SecOffice}
  ${AndIf} ${FileExists} "$INSTDIR\VnDocGuard.dll"
    ExecWait '"$SYSDIR\regsvr32.exe" /s /u "$INSTDIR\VnDocGuard.dll"'
    Delete /REBOOTOK "$INSTDIR\VnDocGuard.dll"
  ${EndIf}
  ${IfNot} ${SectionIsSelected} ${SecNotes}
    Delete /REBOOTOK "$INSTDIR\NoteSift.dll"
  ${EndIf}
  ${IfNot} ${SectionIsSelected} ${SecIdle}
    Delete /REBOOTOK "$INSTDIR\KovIdle.exe"
  ${EndIf}

  ; The installed monitors, as the settings panel reads them.
  StrCpy $R8 ""
  ${If} ${SectionIsSelected} ${SecFile}
    WriteINIStr "$DataDir\kov.ini" "INSTALLED" "MONFILE" "1"
  ${Else}
    WriteINIStr "$DataDir\kov.ini" "INSTALLED" "MONFILE" "0"
  ${EndIf}
  ${If} ${SectionIsSelected} ${SecMail}
    WriteINIStr "$DataDir\kov.ini" "INSTALLED" "MONMAIL" "1"
  ${Else}
    WriteINIStr "$DataDir\kov.ini" "INSTALLED" "MONMAIL" "0"
  ${EndIf}
  ${If} ${SectionIsSelected} ${SecWeb}
    WriteINIStr "$DataDir\kov.ini" "INSTALLED" "MONWEB" "1"
  ${Else}
    WriteINIStr "$DataDir\kov.ini" "INSTALLED" "MONWEB" "0"
  ${EndIf}

  ; The monitor service through KovGuard.dll: installed (with the shipped
  ; monitor rules restored), the rule databases upgraded from the upgrade
  ; files, then started. Without a monitor, only the upgrade, and a monitor
  ; installed before is removed.
  ${If} ${SectionIsSelected} ${SecFile}
  ${OrIf} ${SectionIsSelected} ${SecMail}
  ${OrIf} ${SectionIsSelected} ${SecWeb}
    DetailPrint "$(KovInstallingMonitor)"
    StrCpy $0 "InstallAndRestore UpgradeRuleDatabases ModuleStart"
    Call KovModuleHost
    Call KovServiceState
    ${If} $0 = 4
      DetailPrint "$(KovMonitorRunning)"
    ${Else}
      DetailPrint "$(KovMonitorNotRunning) ($0)"
      MessageBox MB_OK|MB_ICONEXCLAMATION "$(KovMonitorNotRunning)" /SD IDOK
    ${EndIf}
  ${Else}
    StrCpy $0 "UpgradeRuleDatabases"
    Call KovModuleHost
    Call KovServiceState
    ${If} $0 <> 0
      StrCpy $0 "ModuleStop Uninstall"
      Call KovModuleHost
    ${EndIf}
  ${EndIf}

  ; What was chosen, for the next upgrade's defaults.
  !insertmacro KovAddIfSelected ${SecFile} "file"
  !insertmacro KovAddIfSelected ${SecMail} "mail"
  !insertmacro KovAddIfSelected ${SecWeb} "web"
  !insertmacro KovAddIfSelected ${SecOffice} "office"
  !insertmacro KovAddIfSelected ${SecNotes} "notes"
  !insertmacro KovAddIfSelected ${SecIdle} "idle"
  StrCpy $R8 $R8 "" 1
  WriteRegStr HKLM "${KOV_ARP_KEY}" "Components" "$R8"
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${KOV_ARP_KEY}" "EstimatedSize" "$0"
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecMonitors} "$(KovDescMonitors)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SecFile} "$(KovDescFile)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SecMail} "$(KovDescMail)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SecWeb} "$(KovDescWeb)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SecOffice} "$(KovDescOffice)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SecNotes} "$(KovDescNotes)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SecIdle} "$(KovDescIdle)"
!insertmacro MUI_FUNCTION_DESCRIPTION_END

; Sets the data folder's access list: SYSTEM and the administrators have full
; control, every local user may read and change the suite's files (the
; settings panel and the trusted-software dialog write them as the user);
; inherited by everything made inside later.
Function KovSecureDataFolder
  System::Call 'advapi32::ConvertStringSecurityDescriptorToSecurityDescriptor(t "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;BU)", i 1, *p .r0, p 0) i .r1'
  ${If} $1 = 0
    DetailPrint "$(KovAclFailed)"
    Return
  ${EndIf}
  ; DACL_SECURITY_INFORMATION
  System::Call 'advapi32::SetFileSecurity(t "$DataDir", i 4, p r0) i .r1'
  ${If} $1 = 0
    DetailPrint "$(KovAclFailed)"
  ${EndIf}
  System::Call 'kernel32::LocalFree(p r0)'
FunctionEnd

Function .onInit
  SetShellVarContext all
  ${GetParameters} $R0

  ; Language: /LANG=, else the one chosen before, else the page.
  StrCpy $LanguageChosen 0
  ClearErrors
  ${GetOptions} $R0 "/LANG=" $R1
  ${IfNot} ${Errors}
    ${If} $R1 == "English"
      StrCpy $LANGUAGE ${LANG_ENGLISH}
    ${Else}
      StrCpy $LANGUAGE ${LANG_SIMPCHINESE}
    ${EndIf}
    StrCpy $LanguageChosen 1
  ${Else}
    !insertmacro MUI_LANGDLL_DISPLAY
    ${IfNot} ${Silent}
      StrCpy $LanguageChosen 1
    ${EndIf}
  ${EndIf}

  !insertmacro KovRequireAdmin

  ; An installed suite: its folders and its components are the defaults.
  StrCpy $Upgrade 0
  ReadRegStr $DataDir HKLM "${KOV_PRODUCT_KEY}" "datapath"
  ReadRegStr $R2 HKLM "${KOV_ARP_KEY}" "Components"
  ${If} $DataDir == ""
    StrCpy $DataDir "$APPDATA\Ostrel\Kov"
  ${Else}
    StrCpy $Upgrade 1
  ${EndIf}
  ${If} $R2 == ""
    StrCpy $R2 "file,mail,web,office,notes,idle"
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/COMPONENTS=" $R1
  ${IfNot} ${Errors}
    StrCpy $R2 $R1
    ${If} $R2 == "all"
      StrCpy $R2 "file,mail,web,office,notes,idle"
    ${EndIf}
  ${EndIf}
  !insertmacro KovSelectFromList $R2 "file" ${SecFile}
  !insertmacro KovSelectFromList $R2 "mail" ${SecMail}
  !insertmacro KovSelectFromList $R2 "web" ${SecWeb}
  !insertmacro KovSelectFromList $R2 "office" ${SecOffice}
  !insertmacro KovSelectFromList $R2 "notes" ${SecNotes}
  !insertmacro KovSelectFromList $R2 "idle" ${SecIdle}
FunctionEnd

; The uninstaller.

Function un.onInit
  SetShellVarContext all
  !insertmacro MUI_UNGETLANGUAGE
  !insertmacro KovRequireAdmin
  StrCpy $RemoveData 0
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/REMOVEDATA" $R1
  ${IfNot} ${Errors}
    StrCpy $RemoveData 1
  ${EndIf}
FunctionEnd

Function un.DataPage
  !insertmacro MUI_HEADER_TEXT "$(KovDataPageTitle)" "$(KovDataPageSubtitle)"
  nsDialogs::Create 1018
  Pop $0
  ${If} $0 == error
    Abort
  ${EndIf}
  ${NSD_CreateLabel} 0 0 100% 36u "$(KovDataPageText)"
  Pop $0
  ${NSD_CreateCheckBox} 0 44u 100% 12u "$(KovRemoveDataBox)"
  Pop $RemoveDataBox
  ${If} $RemoveData == 1
    ${NSD_Check} $RemoveDataBox
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function un.DataPageLeave
  ${NSD_GetState} $RemoveDataBox $0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $RemoveData 1
  ${Else}
    StrCpy $RemoveData 0
  ${EndIf}
FunctionEnd

; Deletes the file on the stack when it holds nothing but blank lines.
Function un.KovDeleteIfEmpty
  Exch $0
  Push $1
  Push $2
  Push $3
  StrCpy $3 0
  ClearErrors
  FileOpen $1 $0 r
  ${IfNot} ${Errors}
    ${Do}
      ClearErrors
      FileReadByte $1 $2
      ${If} ${Errors}
        ${Break}
      ${EndIf}
      ${If} $2 <> 13
      ${AndIf} $2 <> 10
      ${AndIf} $2 <> 32
      ${AndIf} $2 <> 9
        StrCpy $3 1
        ${Break}
      ${EndIf}
    ${Loop}
    FileClose $1
    ${If} $3 = 0
      Delete $0
    ${EndIf}
  ${EndIf}
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

Section "Uninstall"
  SetShellVarContext all
  ReadRegStr $DataDir HKLM "${KOV_PRODUCT_KEY}" "datapath"
  ${If} $DataDir == ""
    StrCpy $DataDir "$APPDATA\Ostrel\Kov"
  ${EndIf}

  ; The monitor: stopped and removed with its driver through KovGuard.dll.
  Call un.KovServiceState
  ${If} $0 <> 0
  ${AndIf} ${FileExists} "$INSTDIR\KovModuleHost.exe"
    DetailPrint "$(KovRemovingMonitor)"
    ${If} $0 = 4
      StrCpy $0 "ModuleStop Uninstall"
    ${Else}
      StrCpy $0 "Uninstall"
    ${EndIf}
    Call un.KovModuleHost
  ${EndIf}
  ; The Office plug-in's class.
  ${If} ${FileExists} "$INSTDIR\VnDocGuard.dll"
    ExecWait '"$SYSDIR\regsvr32.exe" /s /u "$INSTDIR\VnDocGuard.dll"' $0
    DetailPrint "$(KovOfficeRemoved) ($0)"
  ${EndIf}

  ; Programs, libraries and the data shipped with them.
  !insertmacro KovRemoveCorePrograms
  ${ForEach} $1 0 2 + 1
    ${If} $1 = 0
      StrCpy $2 "VnDocGuard.dll"
    ${ElseIf} $1 = 1
      StrCpy $2 "NoteSift.dll"
    ${Else}
      StrCpy $2 "KovIdle.exe"
    ${EndIf}
    Delete /REBOOTOK "$INSTDIR\$2"
    Delete "$INSTDIR\$2.old"
  ${Next}
  RMDir /r "$INSTDIR\LANGUAGE"
  RMDir /r "$INSTDIR\skin"
  RMDir /r "$INSTDIR\Signatures"
  Delete "$INSTDIR\KnownApps.xml"
  Delete "$INSTDIR\VnConfig.txt"
  Delete "$INSTDIR\UpVnMon.dat"
  Delete "$INSTDIR\UpVnUser.dat"
  Delete "$INSTDIR\VnMon.db1"
  Delete "$INSTDIR\VnUser.db1"
  Delete "$INSTDIR\VnMon.db"
  Delete "$INSTDIR\VnMon.db.new"
  Delete "$INSTDIR\VLTag.ini"

  RMDir /r "$SMPROGRAMS\${KOV_START_FOLDER}"

  ; Leftovers of the installation in the data folder; the user's own files
  ; (VnConfig.cfg, VnUser.db, the quarantine, lists, settings files, logs) stay.
  Delete "$DataDir\VnUser.db1"
  Delete "$DataDir\VnUser.db.new"
  Delete "$DataDir\VnConfig.cfg.new"
  DeleteINISec "$DataDir\kov.ini" "INSTALLED"
  FlushINI "$DataDir\kov.ini"
  Push "$DataDir\kov.ini"
  Call un.KovDeleteIfEmpty

  ${If} $RemoveData == 1
    DetailPrint "$(KovRemovingData)"
    !insertmacro KovRemoveProgramLogs
    Delete "$INSTDIR\KovGuardNote.log"
    RMDir /r "$DataDir"
    RMDir "$APPDATA\Ostrel"
  ${EndIf}

  DeleteRegValue HKLM "${KOV_PRODUCT_KEY}" "installpath"
  DeleteRegValue HKLM "${KOV_PRODUCT_KEY}" "datapath"
  DeleteRegKey /ifempty HKLM "${KOV_PRODUCT_KEY}"
  DeleteRegKey /ifempty HKLM "SOFTWARE\Ostrel"
  DeleteRegKey HKLM "${KOV_ARP_KEY}"

  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  ; The vendor folder above the default install folder goes when it is empty.
  ${GetParent} "$INSTDIR" $1
  ${GetFileName} $1 $2
  ${If} $2 == "Ostrel"
    RMDir $1
  ${EndIf}
SectionEnd
