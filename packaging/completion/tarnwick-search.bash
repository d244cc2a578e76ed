# bash completion for tarnwick-search
_tarnwick_search() {
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
        --source)
            COMPREPLY=($(compgen -W 'KAT TPB BIT all' -- "$cur"))
            return
            ;;
        --format)
            COMPREPLY=($(compgen -W 'html jsonl' -- "$cur"))
            return
            ;;
        --dump)
            # --source all names each dump: KAT=PATH.
            if [[ $cur == *=* ]]; then
                cur=${cur#*=}
            fi
            _filedir
            return
            ;;
        --categories)
            COMPREPLY=($(compgen -W '0 1 2 3 4 5 6 7 8 9' -- "$cur"))
            return
            ;;
        --threads)
            COMPREPLY=($(compgen -W '0 1 2 4 8' -- "$cur"))
            return
            ;;
        --sort)
            COMPREPLY=($(compgen -W 'relevance seeds seeds:asc peers peers:asc size size:asc date date:asc
                files files:asc' -- "$cur"))
            return
            ;;
        --resume | --cache-base | --tracker | --min-size | --max-size | --min-seeds | --since | --until)
            return
            ;;
    esac
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--source --dump --categories --case-sensitive --resume --all --format
            --cache-base --threads --no-cache --sort --min-size --max-size --min-seeds --since --until --verified
            --count --magnet-name --tracker --help --version' -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
    fi
} &&
    complete -F _tarnwick_search tarnwick-search
