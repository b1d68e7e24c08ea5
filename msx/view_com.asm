; VIEW.COM, the slideshow for MSX-DOS: copies the disk's slideshow
; (slides_disk.asm, with the viewer before it) from behind this code to where
; it runs and starts it at its MSX-DOS entry. The packer appends that image
; and sets its length. MSX-DOS loads a .COM at 0100h.

        include "map.asm"
        include "slides_map.asm"

SLIDES_DOS_START equ SLIDES_START + 3

        org 00100h
        ld a, (00007h)          ; the top of the TPA must be above the image
        cp SLIDES_END / 256 + 1
        jr c, too_small
        ld hl, image
        ld de, VIEWER_START
        ld bc, 0                ; the image's length
image_length    equ $ - 2
        ldir
        jp SLIDES_DOS_START
too_small:
        ld de, too_small_text
        ld c, 9
        jp 00005h
too_small_text: db "VIEW: not enough memory", 13, 10, "$"
image:
