#!/usr/bin/env bash
# The links between the documents: in README.md and docs/*.md under FOLDER
# (the checkout, or share/doc/stashfix/ of an installation), every relative
# link names a document under FOLDER, and every #anchor a heading of it (as
# a forge makes anchors: lower case, blanks as "-", other signs dropped).
# Links to web pages are not followed. Outside code blocks only.
#
#   check_doc_links.sh FOLDER
set -euo pipefail
folder=$(realpath "${1:?usage: check_doc_links.sh FOLDER}")
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The anchors of a document's headings, one a line.
anchors_of() {
  awk '/^```/ {code = !code; next} !code && /^#+ / {sub(/^#+ +/, ""); print}' "$1" |
    tr 'A-Z' 'a-z' | sed -E 's/[^a-z0-9 _-]//g; s/ /-/g'
}
# The link targets of a document, one a line, outside code blocks and code spans.
links_of() {
  awk '/^```/ {code = !code; next} !code' "$1" | sed -E 's/`[^`]*`//g' |
    grep -oE '\]\([^)]+\)' | sed -E 's/^\]\(//; s/\)$//' || true
}

documents=("$folder/README.md" "$folder"/docs/*.md)
[ -f "$folder/README.md" ] || fail "$folder has no README.md"
[ -f "${documents[1]}" ] || fail "$folder has no docs/*.md"
links=0
for document in "${documents[@]}"; do
  [ -f "$document" ] || continue
  shown=${document#"$folder"/}
  while IFS= read -r target; do
    case $target in http://* | https://* | mailto:*) continue ;; esac
    links=$((links + 1))
    file=${target%%#*}
    anchor=
    [[ $target == *"#"* ]] && anchor=${target#*#}
    if [ -z "$file" ]; then
      path=$document
    else
      path=$(realpath -m "$(dirname "$document")/$file")
    fi
    if [[ $path != "$folder"/* ]]; then
      fail "$shown links to $target, outside the documents"
    elif [ ! -e "$path" ]; then
      fail "$shown links to $target, which is not there"
    elif [ -n "$anchor" ] && ! anchors_of "$path" | grep -qxF "$anchor"; then
      fail "$shown links to $target: ${path#"$folder"/} has no heading #$anchor"
    fi
  done < <(links_of "$document")
done

if [ "$failures" -gt 0 ]; then
  echo "$failures problems"
  exit 1
fi
echo "$links links of ${#documents[@]} documents lead to documents and headings under $folder"
