#!/usr/bin/env bash
# The real program with images that ask for far more work or memory than their files hold: each
# is refused from its header (or its scan count) with one line per load, the rest of the scene
# stands, frames come and Escape ends the program with status 0. The fixtures are generated here.
#   hostile_images.sh scan_bomb    the marble colour image is an 8192x8192 progressive JPEG of
#                                  20,000 scans (3 MB), which the decoder would take some 20
#                                  minutes over
#   hostile_images.sh png_bomb     the facade colour image is a 1 MB PNG of 16384x16384 RGBA
#                                  (1 GB of pixels; each of the four walls loads it)
#   hostile_images.sh big_jpegs    the ground, wood and metal colour images are baseline JPEGs of
#                                  26000x26000, 36000x36000 and 46000x46000
#   hostile_images.sh scene_3gb    the scene's own files with the address space limited to 3 GB
# The time to the first frame and the peak sizes are printed for the record.
source "$(dirname "$0")/lib.sh"

mode=${1:?usage: hostile_images.sh scan_bomb|png_bomb|big_jpegs|scene_3gb}

make_run_dir
address_space_kb=unlimited

# bytes <hex pairs...>: those bytes on standard output.
bytes() { local hex; for hex in "$@"; do printf "\\x$hex"; done; }
be16() { bytes "$(printf '%02x' $(($1 >> 8)))" "$(printf '%02x' $(($1 & 255)))"; }
be32() { be16 $(($1 >> 16)); be16 $(($1 & 65535)); }
# crc32 <file>: the CRC-32 of the file's bytes (as PNG chunks use it), from gzip's trailer.
crc32() { gzip -1 -c "$1" | tail -c 8 | head -c 4 | od -An -tu4 | tr -d ' '; }

# jpeg_header <sof marker byte> <width> <height>: start of image, tables and frame header of a
# grey JPEG whose blocks are all mid-grey. DC table: one code "0" for a difference of 0. AC
# table: the fifteen end-of-band runs EOB0..EOB14, four-bit codes 0000..1110 in that order.
jpeg_header() {
    bytes ff d8 ff db 00 43 00
    head -c 64 /dev/zero | tr '\0' '\1'
    bytes ff "$1" 00 0b 08; be16 "$3"; be16 "$2"; bytes 01 01 11 00
    bytes ff c4 00 14 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
    bytes ff c4 00 22 10 00 00 00 0f 00 00 00 00 00 00 00 00 00 00 00 00
    bytes 00 10 20 30 40 50 60 70 80 90 a0 b0 c0 d0 e0
}

# big_jpeg <file> <side>: a baseline grey JPEG of side by side whose blocks each take two zero
# bits (DC difference 0, then end of block with an AC table whose EOB code is "0").
big_jpeg() {
    local blocks=$(( (($2 + 7) / 8) * (($2 + 7) / 8) ))
    rm -f "$1"
    {
        bytes ff d8 ff db 00 43 00
        head -c 64 /dev/zero | tr '\0' '\1'
        bytes ff c0 00 0b 08; be16 "$2"; be16 "$2"; bytes 01 01 11 00
        bytes ff c4 00 14 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
        bytes ff c4 00 14 10 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
        bytes ff da 00 08 01 01 00 00 3f 00
        head -c $(( (2 * blocks + 7) / 8 )) /dev/zero
        bytes ff d9
    } >"$1"
}

expected=()
case $mode in
    scan_bomb)
        # One DC scan over the 1024x1024 blocks (one zero bit each), then 19,999 AC refinement
        # scans, each ending all blocks in 64 runs of EOB14 (code 1110 and 14 zero bits: 144
        # bytes), in which the decoder still looks at every coefficient of every block.
        image=$run/Resources/Marble010_2K_Color.jpg
        rm "$image"
        scan=$E2E_TMP/scan
        { bytes ff da 00 08 01 01 00 01 3f 10; for i in $(seq 16); do bytes e0 00 38 00 0e 00 03 80 00; done; } >"$scan"
        for i in 1 2 3 4 5 6 7 8 9 10; do cat "$scan"; done >"$scan.10"
        for i in 1 2 3 4 5 6 7 8 9 10; do cat "$scan.10"; done >"$scan.100"
        for i in 1 2 3 4 5 6 7 8 9 10; do cat "$scan.100"; done >"$scan.1000"
        {
            jpeg_header c2 8192 8192
            bytes ff da 00 08 01 01 00 00 00 00
            head -c $((1024 * 1024 / 8)) /dev/zero
            for i in $(seq 19); do cat "$scan.1000"; done
            for i in 1 2 3 4 5 6 7 8 9; do cat "$scan.100"; done
            for i in 1 2 3 4 5 6 7 8 9; do cat "$scan.10"; done
            for i in 1 2 3 4 5 6 7 8 9; do cat "$scan"; done
            bytes ff d9
        } >"$image"
        # Tables 142 bytes, the DC scan 10 + 131072, 19,999 AC scans of 154, the end 2.
        [ "$(stat -c %s "$image")" -eq $((142 + 131082 + 19999 * 154 + 2)) ] || fail "the bomb is not of 20,000 scans"
        expected=("1 Texture Resources/Marble010_2K_Color.jpg has more than 100 scans, more than any encoder writes: skipped")
        ;;
    png_bomb)
        # 16384 rows of a filter byte and 65536 zero bytes, deflated to about 1 MB.
        image=$run/Resources/Facade001_2K_Color.png
        rm "$image"
        raw=$((16384 * 65537))
        { printf 'IDAT'; bytes 78 da; head -c "$raw" /dev/zero | gzip -9 -c | tail -c +11 | head -c -8
          be32 $(( (raw % 65521) << 16 | 1 )); } >"$E2E_TMP/idat"
        { printf 'IHDR'; be32 16384; be32 16384; bytes 08 06 00 00 00; } >"$E2E_TMP/ihdr"
        {
            bytes 89 50 4e 47 0d 0a 1a 0a
            be32 13; cat "$E2E_TMP/ihdr"; be32 "$(crc32 "$E2E_TMP/ihdr")"
            be32 $(( $(stat -c %s "$E2E_TMP/idat") - 4 )); cat "$E2E_TMP/idat"; be32 "$(crc32 "$E2E_TMP/idat")"
            be32 0; printf 'IEND'; bytes ae 42 60 82
        } >"$image"
        line="Texture Resources/Facade001_2K_Color.png is 16384x16384, more than the 67108864 pixels an image may have: skipped"
        expected=("4 $line")
        ;;
    big_jpegs)
        expected=()
        for pair in Ground003:26000 Wood048:36000 Metal007:46000; do
            image=$run/Resources/${pair%%:*}_2K_Color.jpg
            big_jpeg "$image" "${pair##*:}"
            expected+=("1 Texture Resources/${pair%%:*}_2K_Color.jpg is ${pair##*:}x${pair##*:}, more than the 67108864 pixels an image may have: skipped")
        done
        ;;
    scene_3gb)
        address_space_kb=$((3 * 1024 * 1024))
        ;;
    *) fail "unknown mode '$mode'" ;;
esac

start_display
ulimit -v "$address_space_kb"
started=$SECONDS
start_kelvane
wait_for_window
wait_until "the first frame" console_has "Intersection took"
first_frame=$((SECONDS - started))
wait_for_frames 10
peaks=$(awk '/^VmPeak|^VmHWM/ {printf "%s %d MB ", $1, $2 / 1024}' "/proc/$E2E_PID/status")
kill -0 "$E2E_PID" 2>/dev/null || fail "kelvane is no longer running"
tap Escape
expect_exit_status 0
echo "measured: first frame after ${first_frame} s, ${peaks% }"

# The refusals, each on a line of its own, as many as the images' loads; nothing else failed.
refusals=$({ grep -a -E '^Texture .*: skipped$' "$E2E_LOG" || true; } | sort | uniq -c | sed 's/^ *//')
wanted=$(printf '%s\n' "${expected[@]}" | sed '/^$/d' | sort)
[ "$refusals" = "$wanted" ] || fail "the refusal lines are
$refusals
expected
$wanted"
grep -aq -E 'Failed to|ERROR::|objl::Loader::' "$E2E_LOG" &&
    fail "a file failed to load: $(grep -a -m 3 -E 'Failed to|ERROR::|objl::Loader::' "$E2E_LOG")"
grep -aqE '^Building tree with [1-9][0-9]* points' "$E2E_LOG" || fail "no tree was built"
echo "PASS ($mode: $(frame_count) frames)"
echo "not enough memory lines: $(grep -a -c '^Not enough memory' "$E2E_LOG" || true)"
