Set-Alias ll Get-ChildItem
$env:EDITOR = 'code'
Import-Module posh-git
