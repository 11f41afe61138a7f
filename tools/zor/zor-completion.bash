# Bash completion for zor: commands, their options, and the values of the
# options that take a word from a list.

_zor_reply() {  # words... : the candidates among them that start with $cur
  mapfile -t COMPREPLY < <(compgen -W "$*" -- "$cur")
}

_zor_files() {  # -d for folders only
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen "${1:--f}" -- "$cur")
}

_zor() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  local commands="timecode scan wav bmp base64 info guid now demo help"
  if ((COMP_CWORD == 1)); then
    _zor_reply "$commands --help --version"
    return
  fi
  local modes="film24 pal ntsc-df ntsc-ndf 30 pal-hd ntsc-hd-df ntsc-hd-ndf 60 frames 23976 feet16 feet35 native ms"
  local options="" positional=none
  case ${COMP_WORDS[1]} in
    timecode)
      options="--frames --mode --rate --to --to-rate --round --add --add-feet --wrap --lenient"
      options+=" --over-24h --show-sign --no-hours --no-zero-pad --subtract-one-frame --json"
      case $prev in
        --mode | --to) _zor_reply "$modes"; return ;;
        --rate | --to-rate) _zor_reply "ntsc ntsc-hd 23.976 24 25 30 50 60 48000"; return ;;
        --round) _zor_reply "nearest down"; return ;;
        --frames | --add | --add-feet) return ;;
      esac ;;
    scan)
      options="--ext --recursive --no-follow --json --quiet" positional=folder
      case $prev in --ext) _zor_reply "wav bmp"; return ;; esac ;;
    wav)
      options="--seconds --rate --channels --bits --tone --layout --timecode --timecode-rate"
      positional=file
      case $prev in
        --bits) _zor_reply "8 16 24 32 float"; return ;;
        --layout) _zor_reply "classic extensible auto"; return ;;
        --timecode-rate)
          _zor_reply "23.976 24 25 29.97df 29.97ndf 30 50 59.94df 59.94ndf 60"; return ;;
        --seconds | --rate | --channels | --tone | --timecode) return ;;
      esac ;;
    bmp)
      options="--width --height --bpp" positional=file
      case $prev in
        --bpp) _zor_reply "24 32"; return ;;
        --width | --height) return ;;
      esac ;;
    base64)
      options="--output --wrap --library" positional=file
      if ((COMP_CWORD == 2)); then _zor_reply "encode decode"; return; fi
      case $prev in
        -o | --output) _zor_files; return ;;
        -w | --wrap) return ;;
      esac ;;
    info) options="--json" positional=file ;;
    guid) options="--count --json"; [[ $prev == --count ]] && return ;;
    now) options="--library --json" ;;
    help) ((COMP_CWORD == 2)) && _zor_reply "${commands% help}"; return ;;
  esac
  if [[ $cur == -* ]]; then
    _zor_reply "$options --help"
  elif [[ $positional == folder ]]; then
    _zor_files -d
  elif [[ $positional == file ]]; then
    _zor_files
  fi
}

complete -F _zor zor
