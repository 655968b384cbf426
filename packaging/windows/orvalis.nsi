; The Windows installer: the start folder of build-windows/dist/Orvalis under
; the user's documents (or a chosen folder), with a Start-menu entry that
; starts Orvalis in it. makensis /DVERSION=... /DDIST=... /DOUTFILE=...
; A 64-bit installer for a 64-bit program (and Wine needs no 32-bit part to run it).
Target amd64-unicode
!include "MUI2.nsh"

Name "Orvalis ${VERSION}"
OutFile "${OUTFILE}"
; A start folder belongs to its user: no administrator rights needed.
RequestExecutionLevel user
InstallDir "$DOCUMENTS\Orvalis"
InstallDirRegKey HKCU "Software\Orvalis" "StartFolder"
SetCompressor /SOLID lzma

!insertmacro MUI_PAGE_LICENSE "${DIST}\Docu\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "Orvalis"
  ; Programs and documents are ours: always the installed version.
  SetOverwrite on
  SetOutPath "$INSTDIR"
  File "${DIST}\Orvalis.exe"
  File "${DIST}\orvalis-sweep.exe"
  SetOutPath "$INSTDIR\Output"
  File "${DIST}\Output\1dpoi.exe"
  SetOutPath "$INSTDIR\Docu"
  File /r "${DIST}\Docu\*.*"
  ; The materials and the sample scripts may have been edited: an update
  ; adds what is missing and keeps the user's own.
  SetOverwrite off
  SetOutPath "$INSTDIR\Output"
  File "${DIST}\Output\materials.txt"
  SetOutPath "$INSTDIR\Input"
  File /r "${DIST}\Input\*.*"

  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\Uninstall Orvalis.exe"
  WriteRegStr HKCU "Software\Orvalis" "StartFolder" "$INSTDIR"
  ; The shortcut's working folder is the start folder ($OUTDIR).
  CreateDirectory "$SMPROGRAMS\Orvalis"
  CreateShortCut "$SMPROGRAMS\Orvalis\Orvalis.lnk" "$INSTDIR\Orvalis.exe"
  CreateShortCut "$SMPROGRAMS\Orvalis\Uninstall Orvalis.lnk" "$INSTDIR\Uninstall Orvalis.exe"
SectionEnd

; Removes what the installer put there and nothing else: results in Output
; and the user's scripts stay, and so do their folders.
Section "Uninstall"
  Delete "$INSTDIR\Orvalis.exe"
  Delete "$INSTDIR\orvalis-sweep.exe"
  Delete "$INSTDIR\Output\1dpoi.exe"
  Delete "$INSTDIR\Docu\ReadMe.txt"
  Delete "$INSTDIR\Docu\LICENSE.txt"
  Delete "$INSTDIR\Docu\${MANUAL}"
  RMDir "$INSTDIR\Docu"
  Delete "$INSTDIR\Uninstall Orvalis.exe"
  RMDir "$INSTDIR\Output"
  RMDir "$INSTDIR\Input"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Orvalis\Orvalis.lnk"
  Delete "$SMPROGRAMS\Orvalis\Uninstall Orvalis.lnk"
  RMDir "$SMPROGRAMS\Orvalis"
  DeleteRegKey HKCU "Software\Orvalis"
SectionEnd
