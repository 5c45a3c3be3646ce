# Completion of kelbrin-tasks for bash: its commands, each command's options, the registered
# folders after --folder, shortcut files after open, files after done, hold and postpone.
_kelbrin_tasks() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local command="" i
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            list | notify | open | done | hold | postpone | journal | folders | calendar | undo)
                command=${COMP_WORDS[i]}
                break
                ;;
        esac
    done
    if [[ -z $command ]]; then
        mapfile -t COMPREPLY < <(compgen -W "list notify open done hold postpone journal folders
            calendar undo --help --version" -- "$cur")
        return
    fi
    case $prev in
        --folder)
            # One registered folder a line, whole: compgen -W would split those with blanks.
            # The word as typed may be quoted or hold backslash escapes ("/team\ tasks").
            compopt -o filenames
            local folder typed
            typed=$(sed -E 's/\\(.)/\1/g' <<<"${cur#[\"\']}")
            COMPREPLY=()
            while IFS= read -r folder; do
                [[ $folder == "$typed"* ]] && COMPREPLY+=("$folder")
            done < <(kelbrin-tasks folders 2>/dev/null)
            mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -d -- "$cur")
            return
            ;;
        --today)
            mapfile -t COMPREPLY < <(compgen -W "$(date +%F)" -- "$cur")
            return
            ;;
        --within | --to | --by | --last) return ;;
        -o)
            compopt -o filenames
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            return
            ;;
    esac
    local options=--help
    case $command in
        list) options+=" --within --all --on-hold --folder --today --json --print0" ;;
        notify) options+=" --folder --today" ;;
        done) options+=" --today" ;;
        postpone) options+=" --to --by --today" ;;
        journal) options+=" --last --json" ;;
        calendar) options+=" --within --all --on-hold --folder --today --todo -o" ;;
        undo) options+=" --last --dry-run" ;;
    esac
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
        return
    fi
    case $command in
        open | done | hold | postpone)
            compopt -o filenames
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            ;;
    esac
}
complete -F _kelbrin_tasks kelbrin-tasks
