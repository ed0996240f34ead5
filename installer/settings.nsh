; The settings of both programs, which each includes before anything else:
; they cannot change once an include has written to the program's header.
Unicode true
SetCompressor /SOLID lzma
; The files get the time of the install: no build machine's clock in the
; programs, so the same sources give the same bytes.
SetDateSave off
; The player usually lives under Program Files, and its uninstall entry
; belongs to the machine.
RequestExecutionLevel admin
; Drawn at the screen's own DPI, with the pictures made for it: otherwise
; the system draws the wizard at 96 DPI and enlarges it, blurred.
ManifestDPIAware true
