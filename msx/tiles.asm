; The tile screens' part of the viewer (included by viewer.asm).
;
; SCREEN 4 (V9938 GRAPHIC 3) goes through the palette screens' loop: only its
; table registers R#3 to R#6 are set here, by tile_tables.
;
; SCREEN 2 runs on any MSX: the TMS9918 of an MSX1 has R#0 to R#7 and status
; register 0 only (a write to R#8 or above lands in R#0 to R#7, and port 9Ah is
; no palette port), so its path writes R#0 to R#7 alone and takes each frame's
; vertical blanking from S#0's F bit, with interrupts off. Its fixed colours
; need no line loop: per frame it looks at the keys.

TMS_R1_OFF      equ 080h        ; R#1: 16 KB VRAM, display off, no frame interrupt
TMS_R1_ON       equ 0C0h        ; the same, display on

; tile_tables: R#3 to R#6 from mode_settings on a tile screen; nothing on a bitmap.
; A, E and HL change.
tile_tables:
        ld a, (ms_tiles)
        or a
        ret z
        ld hl, ms_r3
        ld e, REG + 3
tt_next:
        ld a, (hl)
        inc hl
        call write_register
        inc e
        ld a, e
        cp REG + 7
        jr nz, tt_next
        ret

; tms_show: SCREEN 2 from its VRAM until a key goes down, then the BIOS's
; registers again. Called as show is; returns with interrupts on and no key down.
tms_show:
        di
        call tms_display
        ld a, TMS_R1_ON
        out (VDP_CTRL), a
        ld a, REG + 1
        out (VDP_CTRL), a
ts_keys_up:
        call read_keys           ; a key still held from starting does not count
        jr nz, ts_keys_up
tms_frame:
        in a, (VDP_CTRL)        ; reading S#0 clears F: wait for the next frame
ts_blank:
        in a, (VDP_CTRL)
        and S0_F
        jr z, ts_blank
        call read_keys
        jr z, tms_frame
        call restore_low_registers  ; a TMS9918 has no other
        jp finish_keys          ; every key up, the buffer empty, interrupts on

; tms_display: the screen of mode_settings with the display off, R#0 to R#7 only.
tms_display:
        ld a, TMS_R1_OFF
        out (VDP_CTRL), a
        ld a, REG + 1
        out (VDP_CTRL), a
        ld a, (ms_r0)
        out (VDP_CTRL), a
        ld a, REG + 0
        out (VDP_CTRL), a
        ld a, (ms_r2)
        out (VDP_CTRL), a
        ld a, REG + 2
        out (VDP_CTRL), a
        call tile_tables
        ld a, (ms_r7)
        out (VDP_CTRL), a
        ld a, REG + 7
        out (VDP_CTRL), a
        ret

; tms_rom_start: rom_start for SCREEN 2: the tables from bank 1 on into VRAM
; from 0000 (the TMS9918's 14-bit address, no R#14), then the picture.
tms_rom_start:
        di
        call tms_display
        ld a, ROM_PAGES / ROM_BANK_SIZE
        ld (rom_bank), a
        ld (ASCII16_PAGE1), a
        ld hl, 04000h + ROM_PAGES % ROM_BANK_SIZE
        xor a                   ; write from VRAM 0000
        out (VDP_CTRL), a
        ld a, 040h
        out (VDP_CTRL), a
        ld de, (ms_page_bytes)
        call rom_to_vram
        xor a
        ld (ASCII16_PAGE1), a
        call tms_show
        jp INITXT
