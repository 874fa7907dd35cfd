// SPDX-License-Identifier: Apache-2.0
// Reads a Checkstyle report with the checkstyle package reviewdog reads
// them with, and prints what it read as JSON:
//   go run checkstyle.go REPORT.xml
package main

import (
	"encoding/json"
	"encoding/xml"
	"fmt"
	"os"

	"github.com/haya14busa/go-checkstyle/checkstyle"
)

func main() {
	data, err := os.ReadFile(os.Args[1])
	if err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(1)
	}
	var result checkstyle.Result
	if err := xml.Unmarshal(data, &result); err != nil {
		fmt.Fprintln(os.Stderr, "not a Checkstyle report:", err)
		os.Exit(1)
	}
	out, _ := json.Marshal(result)
	fmt.Println(string(out))
}
