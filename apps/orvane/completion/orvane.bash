# bash completion for orvane: the commands, each command's options, the values of --device,
# and file names where a command takes files (sounds, WAVE files, cue files, SVG pictures).

# The extensions of the sound files orvane reads: WAVE and every format libsndfile decodes.
_orvane_sound_extensions="wav wave aif aiff aifc au snd avr caf flac htk iff svx 8svx mat mpc mp1
    mp2 mp3 m1a oga ogg opus paf pvf rf64 sd2 sds sf ircam voc w64 wve xi nist sph"
_orvane() {
    local cur prev command i
    COMPREPLY=()
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}
    command=
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            -*) ;;
            *) command=${COMP_WORDS[i]}; break ;;
        esac
    done

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            mapfile -t COMPREPLY < <(compgen -W "--help --version" -- "$cur")
        else
            mapfile -t COMPREPLY < <(compgen -W "play convert tone info names spy" -- "$cur")
        fi
        return 0
    fi

    local options
    case $command in
        play)
            case $prev in
                --device)
                    mapfile -t COMPREPLY < <(compgen -W "sdl file none" -- "$cur")
                    return 0 ;;
                --buffers | --buffer-size | --tick | --max-seconds | --max-memory | --loop | --priority)
                    return 0 ;;
                --pair)
                    mapfile -t COMPREPLY < <(compgen -W "0 1" -- "$cur")
                    return 0 ;;
                --cues)
                    _orvane_files '*'
                    return 0 ;;
                --out)
                    _orvane_files wav
                    return 0 ;;
                --timeline)
                    _orvane_files svg
                    return 0 ;;
            esac
            options="--help --mix --loop --pair --priority --out --buffers --buffer-size
                     --device --tick --cues --verbose --timeline --max-seconds --max-memory" ;;
        convert)
            [[ $prev == --gain ]] && return 0
            options="--help --gain" ;;
        tone)
            case $prev in
                --hz | --seconds) return 0 ;;
            esac
            options="--help --hz --seconds" ;;
        info) options="--help --json" ;;
        names)
            mapfile -t COMPREPLY < <(compgen -W "--help --stats" -- "$cur")
            return 0 ;;
        spy)
            # After --: the program, then its arguments as files.
            for ((i = 2; i < COMP_CWORD; i++)); do
                if [[ ${COMP_WORDS[i]} == -- ]]; then
                    if ((i == COMP_CWORD - 1)); then
                        mapfile -t COMPREPLY < <(compgen -c -- "$cur")
                    else
                        _orvane_files '*'
                    fi
                    return 0
                fi
            done
            case $prev in
                --output)
                    _orvane_files '*'
                    return 0 ;;
                --pcap)
                    _orvane_files pcap
                    return 0 ;;
                --sequence)
                    _orvane_files svg
                    return 0 ;;
                --port) return 0 ;;
                --type)
                    mapfile -t COMPREPLY < <(compgen -W "SOUND_START SOUND_SHUTDOWN SOUND_STOP
                        SOUND_PLAY SOUND_DONE SOUND_TICK SOUND_SETACTIVE SOUND_STOPALL" -- "$cur")
                    return 0 ;;
            esac
            mapfile -t COMPREPLY < <(compgen -W "--help --output --json --ticks --port --type --pcap
                --sequence --" \
                -- "$cur")
            return 0 ;;
        *) return 0 ;;
    esac
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
        return 0
    fi
    case $command in
        play | convert) _orvane_files sound ;;
        tone) _orvane_files wav ;;
        info) _orvane_files '*' ;;
    esac
}

# File names ending in .EXT (in either case; "sound" for every sound extension, '*' for any
# file), and folders to walk into.
_orvane_files() {
    local IFS=$'\n' kind=$1 extensions
    if [[ $kind == '*' ]]; then
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    else
        extensions=$kind
        [[ $kind == sound ]] && extensions=$_orvane_sound_extensions
        extensions=$(echo $extensions | tr ' ' '|')
        local extglob_was
        extglob_was=$(shopt -p extglob)
        shopt -s extglob
        mapfile -t COMPREPLY < <(
            compgen -f -X "!*.@($extensions|${extensions^^})" -- "$cur"
            compgen -d -- "$cur"
        )
        eval "$extglob_was"
    fi
    compopt -o filenames 2>/dev/null
}

complete -F _orvane orvane
