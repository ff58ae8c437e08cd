# bash completion for songvane                                  -*- shell-script -*-

_songvane() {
  local cur prev words cword
  _init_completion || return

  local commands="play info render config automation"
  local settings="--rate --interpolation --stereo --mono --narrow --gain --volume"
  local range="--subsong --start --end --repeat"
  local keys="OutputMode MixingMode MixRate FilterMode MixBufLen Amplification Volume FadeoutTime LoadPath"
  local modules='@(xm|XM|it|IT|s3m|S3M|mod|MOD)'

  local command="" i
  for ((i = 1; i < cword; i++)); do
    case "${words[i]}" in
      play | info | render | config | automation)
        command="${words[i]}"
        break
        ;;
    esac
  done

  if [[ -z $command ]]; then
    COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
    return
  fi

  case "$prev" in
    --interpolation)
      COMPREPLY=($(compgen -W "default none linear cubic sinc" -- "$cur"))
      return
      ;;
    --format)
      COMPREPLY=($(compgen -W "wav wav24 wavf flac raw" -- "$cur"))
      return
      ;;
    -o | --output)
      _filedir '@(wav|flac|raw|pcm)'
      return
      ;;
    -O | --output-folder)
      _filedir -d
      return
      ;;
    --rate)
      COMPREPLY=($(compgen -W "22050 44100 48000 96000" -- "$cur"))
      return
      ;;
    --subsong | --start | --end | --repeat | --gain | --volume | --buffer | --duration | -j | --jobs)
      return
      ;;
  esac

  local options=""
  case "$command" in
    play) options="$range --loop $settings --buffer --shuffle --gapless --no-gapless --crossfade --silent --duration --no-fallback --help" ;;
    info) options="--json -j --jobs --help" ;;
    render) options="-o --output -O --output-folder --format --force -j --jobs $range $settings --help" ;;
    automation) options="--silent --help" ;;
    config)
      local sub="" j
      for ((j = i + 1; j < cword; j++)); do
        case "${words[j]}" in
          list | get | set | path)
            sub="${words[j]}"
            break
            ;;
        esac
      done
      if [[ -z $sub ]]; then
        COMPREPLY=($(compgen -W "list get set path --help" -- "$cur"))
      elif [[ ($sub == get || $sub == set) && $((cword - j)) -eq 1 ]]; then
        COMPREPLY=($(compgen -W "$keys" -- "$cur"))
      fi
      return
      ;;
  esac

  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    return
  fi
  _filedir "$modules"
} && complete -F _songvane songvane
