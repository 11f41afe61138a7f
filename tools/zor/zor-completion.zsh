#compdef zor
# Zsh completion for zor: commands, their options, and the values of the
# options that take a word from a list.

local -a modes=(film24 pal ntsc-df ntsc-ndf 30 pal-hd ntsc-hd-df ntsc-hd-ndf 60 frames 23976
  feet16 feet35 native ms)
local -a rates=(ntsc ntsc-hd 23.976 24 25 30 50 60 48000)
local -a commands=(
  'timecode:read, step and convert timecode between display modes'
  "scan:list a folder's files with metadata kept in the folder cache"
  'wav:write a sine tone as a WAV file'
  'bmp:write colour bars as a BMP image'
  'base64:Base64-encode or decode a file or standard input'
  'info:describe files by their headers: format, size, duration'
  'guid:print fresh random (version 4) GUIDs'
  'now:print the local date and time in ISO 8601'
  'demo:a short tour of the library on real files'
  'help:show the help of zor, or of one command'
)

if (( CURRENT == 2 )); then
  _arguments '(- *)--help[show the help]' '(- *)--version[print the version]'
  _describe -t commands 'zor command' commands
  return
fi

local command=$words[2]
shift words
(( CURRENT-- ))
local -a help=('(- *)'{-h,--help}'[show the help of the command]')
case $command in
  timecode)
    _arguments $help \
      '--frames[a frame count instead of TEXT]:frames:' \
      "--mode[the display mode of TEXT]:mode:($modes)" \
      '--rate[the rate TEXT counts at]:rate:'"($rates)" \
      "--to[the display mode to print]:mode:($modes)" \
      '--to-rate[the rate the output mode counts at]:rate:'"($rates)" \
      '--round[how a time between two frames is shown]:rounding:(nearest down)' \
      '--add[a step H:M:S:F]:step:' \
      '--add-feet[a step FEET+FRAMES]:step:' \
      '--wrap[let --add wrap around past 24 hours]' \
      '--lenient[read fields that carry into the next]' \
      '--over-24h[accept hours past 23]' \
      '--show-sign[show the sign of negative times]' \
      '--no-hours[leave the hours out]' \
      '--no-zero-pad[do not pad fields with zeros]' \
      '--subtract-one-frame[show one frame less]' \
      '--json[print a JSON object]' \
      '1:timecode text:' ;;
  scan)
    _arguments $help \
      '--ext[the extension of the files to list]:extension:(wav bmp)' \
      '--recursive[scan subfolders too]' \
      '--no-follow[leave out symbolic links to files]' \
      '--json[print a JSON array of objects]' \
      '(-q --quiet)'{-q,--quiet}'[show no progress on a terminal]' \
      '1:folder:_files -/' ;;
  wav)
    _arguments $help \
      '--seconds[how long]:seconds:' \
      '--rate[samples per second]:rate:' \
      '--channels[how many channels]:channels:(1 2 3 4 5 6 7 8)' \
      '--bits[bits a sample]:bits:(8 16 24 32 float)' \
      "--tone[the tone's frequency]:hertz:" \
      '--layout[the header]:layout:(classic extensible auto)' \
      '--timecode[the start as Broadcast WAV timecode]:timecode:' \
      '--timecode-rate[the rate of --timecode]:rate:(23.976 24 25 29.97df 29.97ndf 30 50 59.94df 59.94ndf 60)' \
      '1:WAV file to write:_files' ;;
  bmp)
    _arguments $help \
      '--width[pixels across]:width:' \
      '--height[pixels down]:height:' \
      '--bpp[bits a pixel]:bits:(24 32)' \
      '1:BMP file to write:_files' ;;
  base64)
    _arguments $help \
      '(-o --output)'{-o,--output}'[write FILE instead of standard output]:output file:_files' \
      '(-w --wrap --library)'{-w,--wrap}'[characters a line, 0 for one line]:width:' \
      "(-w --wrap)--library[the library's own layout]" \
      '1:direction:(encode decode)' \
      '2:input file:_files' ;;
  info)
    _arguments $help '--json[print a JSON array of objects]' '*:file:_files' ;;
  guid)
    _arguments $help '--count[how many]:count:' '--json[print a JSON array of strings]' ;;
  now)
    _arguments $help "(--json)--library[the library's own text]" \
      '(--library)--json[print a JSON object]' ;;
  demo)
    _arguments $help ;;
  help)
    (( CURRENT == 2 )) && _describe -t commands 'zor command' commands ;;
esac
