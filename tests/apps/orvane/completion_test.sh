#!/usr/bin/env bash
# The bash completion of orvane, driven as bash drives it: each case is the words typed so far
# (the last one being completed) and the completions expected.
#   completion_test.sh <orvane.bash>
set -uo pipefail
source "$1"
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder" && touch a.wav b.cue c.svg d.flac j.MP3 f.ogg g.opus h.aiff && mkdir sub

failures=0
expect() {
    local want=$1
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    _orvane
    local got
    got=$( ((${#COMPREPLY[@]})) && printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " ")
    if [[ $got != "$want" ]]; then
        echo "[$*]: got '$got', want '$want'"
        failures=$((failures + 1))
    fi
}

expect "convert info names play spy tone " orvane ""
expect "play " orvane pl
expect "--help --version " orvane --
expect "--device " orvane play --d
expect "file none sdl " orvane play --device ""
expect "--buffer-size --buffers " orvane play --buf
expect "" orvane play --tick ""
expect "0 1 " orvane play a.wav --pair ""
expect "--mix " orvane play --mi
sounds="a.wav d.flac f.ogg g.opus h.aiff j.MP3 sub "
expect "$sounds" orvane play ""
expect "$sounds" orvane play --verbose ""
expect "$sounds" orvane play a.wav --loop 2 ""
expect "d.flac " orvane play d
expect "$sounds" orvane convert ""
expect "a.wav sub " orvane play --out ""
expect "a.wav sub " orvane tone ""
expect "c.svg sub " orvane play --timeline ""
expect "a.wav b.cue c.svg d.flac f.ogg g.opus h.aiff j.MP3 sub " orvane play --cues ""
expect "--help --hz --seconds " orvane tone --
expect "--gain --help " orvane convert --
expect "" orvane convert in.flac --gain ""
expect "--help --json " orvane info --
expect "a.wav b.cue c.svg d.flac f.ogg g.opus h.aiff j.MP3 sub " orvane info ""
expect "--help --stats " orvane names ""
expect "-- --help --json --output --pcap --port --sequence --ticks --type " orvane spy --
expect "sub " orvane spy --pcap ""
expect "c.svg sub " orvane spy --sequence ""
expect "SOUND_SETACTIVE SOUND_SHUTDOWN SOUND_START SOUND_STOP SOUND_STOPALL " orvane spy --type SOUND_S
expect "a.wav b.cue c.svg d.flac f.ogg g.opus h.aiff j.MP3 sub " orvane spy --output ""
expect "a.wav b.cue c.svg d.flac f.ogg g.opus h.aiff j.MP3 sub " orvane spy -- prog ""
exit $((failures != 0))
