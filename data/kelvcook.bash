# bash completion for kelvcook(1)

_kelvcook() {
  local cur prev words cword split
  # ':' stays inside a word, for the print service's cups:NAME.
  _init_completion -s -n : || return

  local commands="list show search print export import check merge where edit delete dedupe shopping serve"
  local options="--window --terminal --printer --graphics --file --data-home --help --version"

  # The command given so far, if any.
  local i command=""
  for ((i = 1; i < cword; i++)); do
    case ${words[i]} in
      --printer | --file | --graphics | --format | -o | --scale | --servings | --listen) ((i++)) ;;
      -*) ;;
      *)
        command=${words[i]}
        break
        ;;
    esac
  done

  case $prev in
    --printer)
      # The print service's destinations (when its client is there and a server answers), or
      # a device or file.
      local dest dests="cups"
      for dest in $(timeout 2 lpstat -e 2>/dev/null); do dests+=" cups:$dest"; done
      COMPREPLY=($(compgen -W "$dests" -- "$cur"))
      __ltrim_colon_completions "$cur"
      [[ $cur == cups* ]] || _filedir
      return
      ;;
    --file | -o | --rejects)
      _filedir
      return
      ;;
    --format)
      case $command in
        export) COMPREPLY=($(compgen -W "text markdown json mealmaster html" -- "$cur")) ;;
        import) COMPREPLY=($(compgen -W "auto mealmaster json text" -- "$cur")) ;;
        shopping) COMPREPLY=($(compgen -W "text markdown json" -- "$cur")) ;;
      esac
      return
      ;;
    --scale | --servings)
      return
      ;;
    --graphics)
      COMPREPLY=($(compgen -W "auto sixel kitty none" -- "$cur"))
      return
      ;;
    --listen)
      COMPREPLY=($(compgen -W "127.0.0.1:8437 0.0.0.0:8437" -- "$cur"))
      __ltrim_colon_completions "$cur"
      return
      ;;
  esac
  $split && return

  case $command in
    "")
      if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
      else
        COMPREPLY=($(compgen -W "$commands" -- "$cur"))
      fi
      ;;
    list | search | where | edit)
      [[ $cur == -* ]] && COMPREPLY=($(compgen -W "--file --data-home --help" -- "$cur"))
      ;;
    show)
      [[ $cur == -* ]] && COMPREPLY=($(compgen -W "--scale --servings --file --data-home --help" -- "$cur"))
      ;;
    print)
      [[ $cur == -* ]] && COMPREPLY=($(compgen -W "--printer --scale --servings --file --data-home --help" -- "$cur"))
      ;;
    export)
      [[ $cur == -* ]] && COMPREPLY=($(compgen -W "--format -o --scale --servings --file --data-home --help" -- "$cur"))
      ;;
    shopping)
      [[ $cur == -* ]] && COMPREPLY=($(compgen -W "--format --printer --scale --servings --file --data-home --help" -- "$cur"))
      ;;
    import)
      if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "--format --dry-run --allow-duplicates --rejects --file --data-home --help" \
          -- "$cur"))
      else
        _filedir
      fi
      ;;
    check)
      [[ $cur == -* ]] && COMPREPLY=($(compgen -W "--repair --in-place --file --data-home --help" -- "$cur"))
      ;;
    merge)
      if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "--dry-run --file --data-home --help" -- "$cur"))
      else
        _filedir
      fi
      ;;
    serve)
      [[ $cur == -* ]] && COMPREPLY=($(compgen -W "--listen --file --data-home --help" -- "$cur"))
      ;;
    delete | dedupe)
      [[ $cur == -* ]] && COMPREPLY=($(compgen -W "--dry-run --file --data-home --help" -- "$cur"))
      ;;
  esac
  [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
}
complete -F _kelvcook kelvcook
