# Fish completion for zor: commands, their options, and the values of the
# options that take a word from a list.

set -l commands timecode scan wav bmp base64 info guid now demo help
set -l modes film24 pal ntsc-df ntsc-ndf 30 pal-hd ntsc-hd-df ntsc-hd-ndf 60 frames 23976 feet16 feet35 native ms
set -l rates ntsc ntsc-hd 23.976 24 25 30 50 60 48000

complete -c zor -f
complete -c zor -n "not __fish_seen_subcommand_from $commands" -l help -d 'show the help'
complete -c zor -n "not __fish_seen_subcommand_from $commands" -l version -d 'print the version'
complete -c zor -n "not __fish_seen_subcommand_from $commands" -a timecode -d 'read, step and convert timecode'
complete -c zor -n "not __fish_seen_subcommand_from $commands" -a scan -d "list a folder's files with cached metadata"
complete -c zor -n "not __fish_seen_subcommand_from $commands" -a wav -d 'write a sine tone as a WAV file'
complete -c zor -n "not __fish_seen_subcommand_from $commands" -a bmp -d 'write colour bars as a BMP image'
complete -c zor -n "not __fish_seen_subcommand_from $commands" -a base64 -d 'Base64-encode or decode'
complete -c zor -n "not __fish_seen_subcommand_from $commands" -a info -d 'describe files by their headers'
complete -c zor -n "not __fish_seen_subcommand_from $commands" -a guid -d 'print fresh random GUIDs'
complete -c zor -n "not __fish_seen_subcommand_from $commands" -a now -d 'print the local date and time'
complete -c zor -n "not __fish_seen_subcommand_from $commands" -a demo -d 'a short tour of the library'
complete -c zor -n "not __fish_seen_subcommand_from $commands" -a help -d 'show the help of a command'

# Every command but help takes -h, --help.
complete -c zor -n "__fish_seen_subcommand_from timecode scan wav bmp base64 info guid now demo" -s h -l help -d 'show the help of the command'

set -l tc "__fish_seen_subcommand_from timecode"
complete -c zor -n $tc -x -l frames -d 'a frame count instead of TEXT'
complete -c zor -n $tc -x -l mode -a "$modes" -d 'the display mode of TEXT'
complete -c zor -n $tc -x -l rate -a "$rates" -d 'the rate TEXT counts at'
complete -c zor -n $tc -x -l to -a "$modes" -d 'the display mode to print'
complete -c zor -n $tc -x -l to-rate -a "$rates" -d 'the rate the output mode counts at'
complete -c zor -n $tc -x -l round -a 'nearest down' -d 'how a time between two frames is shown'
complete -c zor -n $tc -x -l add -d 'a step H:M:S:F'
complete -c zor -n $tc -x -l add-feet -d 'a step FEET+FRAMES'
complete -c zor -n $tc -l wrap -d 'let --add wrap around past 24 hours'
complete -c zor -n $tc -l lenient -d 'read fields that carry into the next'
complete -c zor -n $tc -l over-24h -d 'accept hours past 23'
complete -c zor -n $tc -l show-sign -d 'show the sign of negative times'
complete -c zor -n $tc -l no-hours -d 'leave the hours out'
complete -c zor -n $tc -l no-zero-pad -d 'do not pad fields with zeros'
complete -c zor -n $tc -l subtract-one-frame -d 'show one frame less'
complete -c zor -n $tc -l json -d 'print a JSON object'

set -l scan "__fish_seen_subcommand_from scan"
complete -c zor -n $scan -x -a "(__fish_complete_directories)"
complete -c zor -n $scan -x -l ext -a 'wav bmp' -d 'the extension of the files to list'
complete -c zor -n $scan -l recursive -d 'scan subfolders too'
complete -c zor -n $scan -l no-follow -d 'leave out symbolic links to files'
complete -c zor -n $scan -l json -d 'print a JSON array of objects'
complete -c zor -n $scan -s q -l quiet -d 'show no progress on a terminal'

set -l wav "__fish_seen_subcommand_from wav"
complete -c zor -n $wav -F
complete -c zor -n $wav -x -l seconds -d 'how long'
complete -c zor -n $wav -x -l rate -d 'samples per second'
complete -c zor -n $wav -x -l channels -a '1 2 3 4 5 6 7 8' -d 'how many channels'
complete -c zor -n $wav -x -l bits -a '8 16 24 32 float' -d 'bits a sample'
complete -c zor -n $wav -x -l tone -d "the tone's frequency"
complete -c zor -n $wav -x -l layout -a 'classic extensible auto' -d 'the header'
complete -c zor -n $wav -x -l timecode -d 'the start as Broadcast WAV timecode'
complete -c zor -n $wav -x -l timecode-rate -a '23.976 24 25 29.97df 29.97ndf 30 50 59.94df 59.94ndf 60' -d 'the rate of --timecode'

set -l bmp "__fish_seen_subcommand_from bmp"
complete -c zor -n $bmp -F
complete -c zor -n $bmp -x -l width -d 'pixels across'
complete -c zor -n $bmp -x -l height -d 'pixels down'
complete -c zor -n $bmp -x -l bpp -a '24 32' -d 'bits a pixel'

set -l b64 "__fish_seen_subcommand_from base64"
complete -c zor -n "$b64; and not __fish_seen_subcommand_from encode decode" -a 'encode decode'
complete -c zor -n "$b64; and __fish_seen_subcommand_from encode decode" -F
complete -c zor -n $b64 -r -s o -l output -d 'write FILE instead of standard output'
complete -c zor -n $b64 -x -s w -l wrap -d 'characters a line, 0 for one line'
complete -c zor -n $b64 -l library -d "the library's own layout"

complete -c zor -n "__fish_seen_subcommand_from info" -F
complete -c zor -n "__fish_seen_subcommand_from info" -l json -d 'print a JSON array of objects'
complete -c zor -n "__fish_seen_subcommand_from guid" -x -l count -d 'how many'
complete -c zor -n "__fish_seen_subcommand_from guid" -l json -d 'print a JSON array of strings'
complete -c zor -n "__fish_seen_subcommand_from now" -l library -d "the library's own text"
complete -c zor -n "__fish_seen_subcommand_from now" -l json -d 'print a JSON object'
complete -c zor -n "__fish_seen_subcommand_from help" -x -a 'timecode scan wav bmp base64 info guid now demo'
